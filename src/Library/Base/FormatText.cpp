#include "src/Library/Base/FormatText.h"

#include "src/Library/Base/FormatDirective.h"
#include "src/Library/Base/StatusName.h"
#include "src/Library/Base/TextWords.h"

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char NullStringText[] = "<null string>";
// Unnamed statuses print their low 32 bits as eight upper-case hex digits.
constexpr uint32_t StatusNumberWidth = 8;
constexpr size_t NumberDigitsMax = 10; // 0xFFFFFFFF in decimal

// What the last character leaves for the next one to settle.
enum class LineState : uint8_t {
  Clear,
  PendingCr, // a CR held back until the next character shows whether it starts a CR LF
  AfterLf,   // a LF written as CR LF: a CR right after it belongs to the same line end
};

// Writes into the buffer until it is full, turning line ends into CR LF on the way. Plain text
// between line ends is copied in runs; only line ends and the character after one go through
// the state.
class TextSink {
public:
  TextSink(char* Buffer, size_t Capacity)
      : mBuffer(Buffer), mOut(Buffer), mEnd(Buffer + Capacity) {}

  // Once full nothing more is stored, so the text is final and formatting can stop.
  bool Full() const { return mOut == mEnd; }

  void Put(char Character) {
    const LineState State = mState;
    mState = LineState::Clear;
    if (State == LineState::PendingCr) {
      Store(Cr);
      if (Character == Lf) {
        Store(Lf);
        return;
      }
    } else if (State == LineState::AfterLf && Character == Cr) {
      return; // LF CR is one line end, already written
    }
    if (Character == Cr) {
      mState = LineState::PendingCr;
    } else if (Character == Lf) {
      Store(Cr);
      Store(Lf);
      mState = LineState::AfterLf;
    } else {
      Store(Character);
    }
  }

  // Literal format text from Text up to the next directive or End.
  const char* PutLiteral(const char* Text, const char* End) {
    while (!Full()) {
      Text = StoreRun(Text, static_cast<size_t>(End - Text));
      if (Text == End || *Text == '%') {
        break;
      }
      Put(*Text++);
    }
    return Text;
  }

  void PutText(const char* Text, size_t Length) {
    const char* End = Text + Length;
    while (Text < End && !Full()) {
      Text = StoreRun(Text, static_cast<size_t>(End - Text));
      if (Text < End) {
        Put(*Text++);
      }
    }
  }

  // Text that holds no line end (digits, signs, status names): once the first character has
  // settled a pending line end, a straight copy of what fits.
  void PutPlain(const char* Text, size_t Length) {
    if (Length == 0) {
      return;
    }
    if (mState != LineState::Clear) {
      Put(*Text++);
      Length--;
    }
    const size_t Count = Fit(Length);
    CopyText(mOut, Text, Count);
    mOut += Count;
  }

  // Padding: never a line end, so once the first character has settled a pending line end the
  // rest is a plain fill.
  void PutRepeated(char Character, size_t Count) {
    if (Count == 0) {
      return;
    }
    if (mState != LineState::Clear) {
      Put(Character);
      Count--;
    }
    const size_t Stored = Fit(Count);
    FillText(mOut, Character, Stored);
    mOut += Stored;
  }

  // Count characters for the caller to write at once, when no line end is pending and all of
  // them fit; null otherwise, and the caller goes the careful way.
  char* Reserve(size_t Count) {
    char* const Out = mOut;
    if (mState != LineState::Clear || Count > static_cast<size_t>(mEnd - Out)) {
      return nullptr;
    }
    mOut = Out + Count;
    return Out;
  }

  size_t Finish() {
    if (mState == LineState::PendingCr) {
      Store(Cr);
    }
    *mOut = '\0';
    return static_cast<size_t>(mOut - mBuffer);
  }

private:
  // How many of Count characters still fit.
  size_t Fit(size_t Count) const {
    const size_t Room = static_cast<size_t>(mEnd - mOut);
    return Count < Room ? Count : Room;
  }

  // The zero, the line ends and '%' are all at or below '%', so most text passes the first test.
  static bool EndsRun(char Character) {
    return static_cast<unsigned char>(Character) <= '%' &&
           (Character == '\0' || Character == Lf || Character == Cr || Character == '%');
  }

  // Stores plain characters of the Length at Text, as many as fit, stopping early at one that
  // ends a run; returns where it stopped. A pending line end is settled first through Put, so
  // the run itself never touches the state.
  const char* StoreRun(const char* Text, size_t Length) {
    if (mState != LineState::Clear && Length > 0 && !EndsRun(*Text)) {
      Put(*Text++);
      Length--;
    }
    const size_t Count = Fit(Length);
    // A local cursor: a store through the member would make the compiler reload the members.
    char* const Out = mOut;
    size_t Index = 0;
    while (Index < Count && !EndsRun(Text[Index])) {
      Out[Index] = Text[Index];
      Index++;
    }
    mOut = Out + Index;
    return Text + Index;
  }

  void Store(char Character) {
    if (mOut < mEnd) {
      *mOut++ = Character;
    }
  }

  char* mBuffer;
  char* mOut;
  char* mEnd;
  LineState mState = LineState::Clear;
};

size_t TextLength(const char* Text) {
  size_t Length = 0;
  while (Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

// Only argument strings may carry line ends; everything else the formatter makes is plain.
enum class TextKind : uint8_t { Plain, MayEndLines };

void PutPadded(TextSink& Sink, const FormatDirective& Directive, const char* Text, size_t Length,
               TextKind Kind) {
  const bool ZeroPad = Directive.ZeroPad || Directive.Conversion == FormatConversion::HexUpper;
  const size_t Padding = Directive.Width > Length ? Directive.Width - Length : 0;
  // Only a number has a sign to keep in front of its zeros; a string is printed as it is.
  if (ZeroPad && Directive.Conversion == FormatConversion::Decimal && Length > 0 &&
      Text[0] == '-') {
    Sink.Put('-');
    Text++;
    Length--;
  }
  Sink.PutRepeated(ZeroPad ? '0' : ' ', Padding);
  if (Kind == TextKind::Plain) {
    Sink.PutPlain(Text, Length);
  } else {
    Sink.PutText(Text, Length);
  }
}

// Digits of Value, written backwards from End; each returns the first digit. Apart, so each
// divides by its constant: a shift for hex, a multiplication for decimal.
constexpr char HexDigitText[] = "0123456789ABCDEF";

char* HexDigits(char* End, uint32_t Value) {
  char* Cursor = End;
  do {
    *--Cursor = HexDigitText[Value & 0xF];
    Value >>= 4;
  } while (Value != 0);
  return Cursor;
}

char* DecimalDigits(char* End, uint32_t Value) {
  char* Cursor = End;
  do {
    *--Cursor = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  return Cursor;
}

size_t HexDigitCount(uint32_t Value) {
  const auto HighBits = static_cast<size_t>(32 - __builtin_clz(Value | 1));
  return (HighBits + 3) / 4;
}

size_t DecimalDigitCount(uint32_t Value) {
  size_t Count = 1;
  for (uint32_t Bound = 10; Count < NumberDigitsMax && Value >= Bound; Bound *= 10) {
    Count++;
  }
  return Count;
}

// Zeros go after the sign, spaces before it.
char* PutSignAndPadding(char* Out, bool Negative, bool ZeroPad, size_t Padding) {
  if (Negative && ZeroPad) {
    *Out++ = '-';
  }
  FillText(Out, ZeroPad ? '0' : ' ', Padding);
  Out += Padding;
  if (Negative && !ZeroPad) {
    *Out++ = '-';
  }
  return Out;
}

// A number's length is known before its digits, so when the whole field fits it is written in
// place; near the end of the buffer, or after a line end still to settle, the careful way.
void PutNumber(TextSink& Sink, const FormatDirective& Directive, uint32_t Value) {
  char Text[NumberDigitsMax + 1];
  char* const End = Text + sizeof(Text);
  char* First;
  if (Directive.Conversion != FormatConversion::Decimal) {
    const size_t Digits = HexDigitCount(Value);
    const bool ZeroPad = Directive.ZeroPad || Directive.Conversion == FormatConversion::HexUpper;
    const size_t Padding = Directive.Width > Digits ? Directive.Width - Digits : 0;
    if (char* const Out = Sink.Reserve(Padding + Digits)) {
      FillText(Out, ZeroPad ? '0' : ' ', Padding);
      HexDigits(Out + Padding + Digits, Value);
      return;
    }
    First = HexDigits(End, Value);
  } else {
    const bool Negative = static_cast<int32_t>(Value) < 0;
    const uint32_t Magnitude = Negative ? 0u - Value : Value;
    const size_t Digits = DecimalDigitCount(Magnitude);
    const size_t Length = Digits + (Negative ? 1 : 0);
    const size_t Padding = Directive.Width > Length ? Directive.Width - Length : 0;
    if (char* const Out = Sink.Reserve(Padding + Length)) {
      DecimalDigits(PutSignAndPadding(Out, Negative, Directive.ZeroPad, Padding) + Digits,
                    Magnitude);
      return;
    }
    First = DecimalDigits(End, Magnitude);
    if (Negative) {
      *--First = '-';
    }
  }
  PutPadded(Sink, Directive, First, static_cast<size_t>(End - First), TextKind::Plain);
}

void PutStatus(TextSink& Sink, const FormatDirective& Directive, EFI_STATUS Status) {
  const char* Name = StatusName(Status);
  if (Name != nullptr) {
    PutPadded(Sink, Directive, Name, TextLength(Name), TextKind::Plain);
    return;
  }
  const FormatDirective Number = {FormatConversion::HexUpper, true, StatusNumberWidth, 0};
  PutNumber(Sink, Number, static_cast<uint32_t>(Status));
}

void PutArgument(TextSink& Sink, const FormatDirective& Directive, const FormatArg& Arg) {
  switch (Directive.Conversion) {
  case FormatConversion::String: {
    const char* Text = Arg.String != nullptr ? Arg.String : NullStringText;
    PutPadded(Sink, Directive, Text, TextLength(Text), TextKind::MayEndLines);
    break;
  }
  case FormatConversion::Status:
    PutStatus(Sink, Directive, Arg.Status);
    break;
  default:
    PutNumber(Sink, Directive, Arg.Integer);
    break;
  }
}

// The rest of a planned format's text after its plain start: line ends and "%%", and plain text
// after them.
void PutPlannedText(TextSink& Sink, const char* Text, const char* End) {
  if (End - Text == 1) {
    Sink.Put(*Text); // most often the line end closing the format; never "%%"
    return;
  }
  while (Text < End && !Sink.Full()) {
    const char* Percent = Text;
    while (Percent < End && *Percent != '%') {
      Percent++;
    }
    Sink.PutText(Text, static_cast<size_t>(Percent - Text));
    if (Percent == End) {
      break;
    }
    Sink.Put('%');
    Text = Percent + 2;
  }
}

} // namespace

size_t FormatText(char* Buffer, size_t BufferSize, const char* Format, const FormatArg* Args,
                  size_t ArgCount) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  TextSink Sink(Buffer, BufferSize - 1);
  if (Format == nullptr) {
    return Sink.Finish();
  }
  const char* const End = Format + TextLength(Format);
  size_t Used = 0;
  for (const char* Cursor = Format; Cursor < End && !Sink.Full();) {
    if (*Cursor != '%') {
      Cursor = Sink.PutLiteral(Cursor, End);
      continue;
    }
    const FormatDirective Directive = ParseFormatDirective(Cursor);
    const FormatArgKind Wanted = FormatArgKindFor(Directive.Conversion);
    if (Directive.Conversion == FormatConversion::Percent) {
      Sink.Put('%');
    } else if (Wanted != FormatArgKind::Invalid && Used < ArgCount && Args[Used].Kind == Wanted) {
      PutArgument(Sink, Directive, Args[Used++]);
    } else {
      // Unknown directive, no argument left, or one of the wrong kind: printing the directive
      // itself shows the slip without reading anything that is not there.
      Sink.PutText(Cursor, Directive.Length);
    }
    Cursor += Directive.Length;
  }
  return Sink.Finish();
}

size_t FormatPlanned(char* Buffer, size_t BufferSize, const char* Format,
                     const FormatPlanPiece* Plan, const FormatArg* Args, size_t ArgCount) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  TextSink Sink(Buffer, BufferSize - 1);
  const char* Cursor = Format;
  for (size_t Index = 0;; Index++) {
    const FormatPlanPiece& Piece = Plan[Index];
    const char* const TextEnd = Format + Piece.At;
    Sink.PutPlain(Cursor, Piece.Plain);
    Cursor += Piece.Plain;
    PutPlannedText(Sink, Cursor, TextEnd);
    if (Index == ArgCount || Sink.Full()) {
      break;
    }
    const FormatDirective Directive = Piece.Directive();
    if (FormatArgKindFor(Directive.Conversion) == FormatArgKind::Integer) {
      PutNumber(Sink, Directive, Args[Index].Integer); // the most common, one call less
    } else {
      PutArgument(Sink, Directive, Args[Index]);
    }
    Cursor = TextEnd + Piece.Length;
  }
  return Sink.Finish();
}
