// A checked format taken apart while compiling: where each directive that takes an argument
// starts, what it is, and how much of the text before it is plain (no line end, no '%'). The
// formatter then copies plain text by its known length and parses nothing at run time; only
// line ends and "%%" go the character-at-a-time way.
#pragma once

#include "src/Library/Base/FormatDirective.h"

// Eight bytes, so a call site builds each piece with one store.
struct FormatPlanPiece {
  uint16_t At;    // where the directive starts; the last piece's At is the format's length
  uint16_t Plain; // plain characters from the end of the previous directive on
  uint16_t Width;
  uint8_t Length; // characters of the directive
  uint8_t Form;   // the conversion, and ZeroPadForm for the '0' flag

  static constexpr uint8_t ZeroPadForm = 0x80;
  static_assert(static_cast<uint8_t>(FormatConversion::Unknown) < ZeroPadForm);

  constexpr FormatDirective Directive() const {
    return {static_cast<FormatConversion>(Form & ~ZeroPadForm), (Form & ZeroPadForm) != 0, Width,
            Length};
  }
};

// What PlanFormat gives for a format whose offsets or directives do not fit a piece.
constexpr size_t FormatPlanTooLong = ~size_t{0};

// Fills one piece per directive that takes an argument, in order, then the piece for the text
// after the last one; returns how many directives it planned (or FormatPlanTooLong). Format must
// pass CheckFormat (every directive known), and Pieces have room for each directive and one more.
constexpr size_t PlanFormat(const char* Format, FormatPlanPiece* Pieces) {
  constexpr size_t Limit = 0xFFFF;
  size_t Count = 0;
  size_t Start = 0;    // where the text after the last directive begins
  size_t Plain = 0;    // how much of that text is plain
  bool InPlain = true; // no line end or "%%" met since Start
  for (size_t Offset = 0;;) {
    if (Offset > Limit) {
      return FormatPlanTooLong;
    }
    const char Character = Format[Offset];
    if (Character == '\0') {
      Pieces[Count] = {static_cast<uint16_t>(Offset), static_cast<uint16_t>(Plain), 0, 0, 0};
      return Count;
    }
    if (Character != '%') {
      InPlain = InPlain && Character != '\r' && Character != '\n';
      Offset++;
      if (InPlain) {
        Plain = Offset - Start;
      }
      continue;
    }
    const FormatDirective Directive = ParseFormatDirective(Format + Offset);
    if (Directive.Conversion == FormatConversion::Percent) {
      InPlain = false; // printed the careful way, with whatever follows it
      Offset += Directive.Length;
      continue;
    }
    if (Directive.Length > 0xFF || Directive.Width > Limit) {
      return FormatPlanTooLong;
    }
    const auto Form = static_cast<uint8_t>(static_cast<uint8_t>(Directive.Conversion) |
                                           (Directive.ZeroPad ? FormatPlanPiece::ZeroPadForm : 0));
    Pieces[Count++] = {static_cast<uint16_t>(Offset), static_cast<uint16_t>(Plain),
                       static_cast<uint16_t>(Directive.Width),
                       static_cast<uint8_t>(Directive.Length), Form};
    Offset += Directive.Length;
    Start = Offset;
    Plain = 0;
    InPlain = true;
  }
}
