#include "src/Library/Base/FormatText.h"

#include "src/Library/Base/FormatDirective.h"
#include "src/Library/Base/StatusName.h"

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char NullStringText[] = "<null string>";
constexpr char HexDigitText[] = "0123456789ABCDEF";
constexpr size_t NumberDigitsMax = 10; // 0xFFFFFFFF in decimal
// Unnamed statuses print their low 32 bits as "%08X".
constexpr FormatDirective StatusNumber = {FormatConversion::HexUpper, true, 8, 0};

// Fills the buffer a character at a time, turning line ends into CR LF on the way; once it is
// full, characters are dropped. A CR is held back until the next character shows whether it
// starts a CR LF.
class TextSink {
public:
  TextSink(char* Buffer, size_t Capacity) : mBuffer(Buffer), mCapacity(Capacity) {}

  void Put(char Character) {
    const LineEnd Before = mLineEnd;
    mLineEnd = LineEnd::None;
    if (Before == LineEnd::PendingCr) {
      Store(Cr);
      if (Character == Lf) {
        Store(Lf);
        return;
      }
    } else if (Before == LineEnd::AfterLf && Character == Cr) {
      return; // LF CR is one line end, already written
    }
    if (Character == Cr) {
      mLineEnd = LineEnd::PendingCr;
    } else if (Character == Lf) {
      Store(Cr);
      Store(Lf);
      mLineEnd = LineEnd::AfterLf;
    } else {
      Store(Character);
    }
  }

  void PutText(const char* Text, size_t Length) {
    for (size_t Index = 0; Index < Length; Index++) {
      Put(Text[Index]);
    }
  }

  size_t Finish() {
    if (mLineEnd == LineEnd::PendingCr) {
      Store(Cr);
    }
    mBuffer[mLength] = '\0';
    return mLength;
  }

private:
  enum class LineEnd : uint8_t {
    None,
    PendingCr, // a CR not yet written
    AfterLf,   // a LF just written as CR LF: a CR right after it belongs to it
  };

  void Store(char Character) {
    if (mLength < mCapacity) {
      mBuffer[mLength++] = Character;
    }
  }

  char* mBuffer;
  size_t mCapacity;
  size_t mLength = 0;
  LineEnd mLineEnd = LineEnd::None;
};

size_t TextLength(const char* Text) {
  size_t Length = 0;
  while (Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

// Digits of Value, written backwards from End; returns the first one.
char* WriteDigits(char* End, uint32_t Value, uint32_t Base) {
  char* First = End;
  do {
    *--First = HexDigitText[Value % Base];
    Value /= Base;
  } while (Value != 0);
  return First;
}

// One directive with the argument it matched: the argument's text, then padded to the width.
// Zeros go after a number's sign, spaces before it; a string's leading '-' is only text.
void PutArgument(TextSink& Sink, FormatDirective Directive, const FormatArg& Arg) {
  char Digits[NumberDigitsMax + 1];
  const char* Text = nullptr;
  bool Negative = false;
  uint32_t Value = 0;
  if (Directive.Conversion == FormatConversion::String) {
    Text = Arg.String != nullptr ? Arg.String : NullStringText;
  } else if (Directive.Conversion == FormatConversion::Status) {
    Text = StatusName(Arg.Status);
    if (Text == nullptr) {
      Directive = StatusNumber;
      Value = static_cast<uint32_t>(Arg.Status);
    }
  } else {
    Value = Arg.Integer;
    Negative = Directive.Conversion == FormatConversion::Decimal && static_cast<int32_t>(Value) < 0;
  }
  size_t Length = 0;
  if (Text == nullptr) {
    const bool Decimal = Directive.Conversion == FormatConversion::Decimal;
    Text = WriteDigits(Digits + sizeof(Digits), Negative ? 0u - Value : Value, Decimal ? 10 : 16);
    Length = static_cast<size_t>(Digits + sizeof(Digits) - Text) + (Negative ? 1 : 0);
  } else {
    Length = TextLength(Text);
  }
  const bool ZeroPad = Directive.ZeroPad || Directive.Conversion == FormatConversion::HexUpper;
  if (Negative && ZeroPad) {
    Sink.Put('-');
  }
  for (size_t Filled = Length; Filled < Directive.Width; Filled++) {
    Sink.Put(ZeroPad ? '0' : ' ');
  }
  if (Negative) {
    if (!ZeroPad) {
      Sink.Put('-');
    }
    Length--;
  }
  Sink.PutText(Text, Length);
}

} // namespace

size_t FormatText(char* Buffer, size_t BufferSize, const char* Format, const FormatArg* Args,
                  size_t ArgCount) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  TextSink Sink(Buffer, BufferSize - 1);
  size_t Used = 0;
  for (const char* Cursor = Format; Cursor != nullptr && *Cursor != '\0';) {
    if (*Cursor != '%') {
      Sink.Put(*Cursor++);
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
