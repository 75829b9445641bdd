// The grammar of one directive, shared by the compile-time check and the runtime formatter so
// the two can never disagree: '%' ['0'] [width digits] conversion, or "%%".
#pragma once

#include "src/Library/Base/FormatArg.h"

enum class FormatConversion : uint8_t {
  Percent,  // %%
  Hex,      // %x
  HexUpper, // %X: any width pads with zeros
  Decimal,  // %d
  String,   // %a
  Status,   // %r
  Unknown,  // anything else, or the format ended inside the directive
};

struct FormatDirective {
  FormatConversion Conversion;
  bool ZeroPad;
  uint32_t Width;
  size_t Length; // characters of the directive, from '%' on
};

// Wider than any buffer we format into, and small enough never to overflow while parsing.
constexpr uint32_t FormatWidthLimit = 1000;

constexpr FormatConversion FormatConversionOf(char Letter) {
  switch (Letter) {
  case '%':
    return FormatConversion::Percent;
  case 'x':
    return FormatConversion::Hex;
  case 'X':
    return FormatConversion::HexUpper;
  case 'd':
    return FormatConversion::Decimal;
  case 'a':
    return FormatConversion::String;
  case 'r':
    return FormatConversion::Status;
  default:
    return FormatConversion::Unknown;
  }
}

// At points at a '%'.
constexpr FormatDirective ParseFormatDirective(const char* At) {
  FormatDirective Directive = {FormatConversion::Unknown, false, 0, 1};
  const char* Cursor = At + 1;
  if (*Cursor == '0') {
    Directive.ZeroPad = true;
    Cursor++;
  }
  while (*Cursor >= '0' && *Cursor <= '9') {
    if (Directive.Width < FormatWidthLimit) {
      Directive.Width = Directive.Width * 10 + static_cast<uint32_t>(*Cursor - '0');
    }
    Cursor++;
  }
  if (*Cursor == '\0') {
    Directive.Length = static_cast<size_t>(Cursor - At);
    return Directive;
  }
  Directive.Conversion = FormatConversionOf(*Cursor);
  if (Directive.Conversion == FormatConversion::Percent && Cursor != At + 1) {
    Directive.Conversion = FormatConversion::Unknown;
  }
  Directive.Length = static_cast<size_t>(Cursor - At) + 1;
  return Directive;
}

constexpr FormatArgKind FormatArgKindFor(FormatConversion Conversion) {
  switch (Conversion) {
  case FormatConversion::Hex:
  case FormatConversion::HexUpper:
  case FormatConversion::Decimal:
    return FormatArgKind::Integer;
  case FormatConversion::String:
    return FormatArgKind::String;
  case FormatConversion::Status:
    return FormatArgKind::Status;
  default:
    return FormatArgKind::Invalid;
  }
}
