// A format string checked against its argument types while compiling: in firmware a %a given
// an integer is a crash at boot, so it must be a build error. A mismatch ends the constant
// evaluation in one of the undefined functions below, whose name says what went wrong, e.g.
//   DebugPrint(DebugLevelError, "%a\n", 5);        // FormatDirectiveDoesNotMatchArgument
//   DebugPrint(DebugLevelError, "%x %x\n", 1u);    // FormatHasTooFewArguments
#pragma once

#include "src/Library/Base/FormatDirective.h"

void FormatDirectiveUnknown();
void FormatDirectiveDoesNotMatchArgument();
void FormatHasTooFewArguments();
void FormatHasTooManyArguments();

consteval void CheckFormat(const char* Format, const FormatArgKind* Kinds, size_t Count) {
  size_t Used = 0;
  for (const char* Cursor = Format; *Cursor != '\0';) {
    if (*Cursor != '%') {
      Cursor++;
      continue;
    }
    const FormatDirective Directive = ParseFormatDirective(Cursor);
    Cursor += Directive.Length;
    if (Directive.Conversion == FormatConversion::Percent) {
      continue;
    }
    if (Directive.Conversion == FormatConversion::Unknown) {
      FormatDirectiveUnknown();
    }
    if (Used == Count) {
      FormatHasTooFewArguments();
    }
    if (Kinds[Used] != FormatArgKindFor(Directive.Conversion)) {
      FormatDirectiveDoesNotMatchArgument();
    }
    Used++;
  }
  if (Used != Count) {
    FormatHasTooManyArguments();
  }
}

template <typename... Args> struct FormatString {
  const char* Text;

  template <size_t N> consteval FormatString(const char (&Literal)[N]) : Text(Literal) {
    // One spare slot so an empty pack still makes an array.
    const FormatArgKind Kinds[sizeof...(Args) + 1] = {FormatArgKindOf<Args>()...,
                                                      FormatArgKind::Invalid};
    CheckFormat(Literal, Kinds, sizeof...(Args));
  }
};

// The format parameter must not take part in deducing the argument types.
template <typename... Args> using CheckedFormat = TypeIdentityT<FormatString<Args...>>;
