// An earlier formatter of the driver, one character at a time through the line-end state, kept
// unchanged apart from it as the reference the driver's formatter is compared against.
#include "tests/reference/CharByCharFormatText.h"

#include "src/Library/Base/FormatDirective.h"
#include "src/Library/Base/StatusName.h"

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';
constexpr char NullStringText[] = "<null string>";
// Unnamed statuses print their low 32 bits as eight upper-case hex digits.
constexpr uint32_t StatusNumberWidth = 8;
constexpr size_t NumberDigitsMax = 10; // 0xFFFFFFFF in decimal

// Writes into the buffer until it is full, turning line ends into CR LF on the way. A CR is
// held back until the next character shows whether it starts a CR LF.
class TextSink {
public:
  TextSink(char* Buffer, size_t Capacity) : mBuffer(Buffer), mCapacity(Capacity) {}

  void Put(char Character) {
    if (mPendingCr) {
      mPendingCr = false;
      if (Character == Lf) {
        Store(Cr);
        Store(Lf);
        return;
      }
      Store(Cr);
    }
    if (mAfterLf) {
      mAfterLf = false;
      if (Character == Cr) {
        return; // LF CR is one line end, already written
      }
    }
    if (Character == Cr) {
      mPendingCr = true;
    } else if (Character == Lf) {
      Store(Cr);
      Store(Lf);
      mAfterLf = true;
    } else {
      Store(Character);
    }
  }

  void PutText(const char* Text, size_t Length) {
    for (size_t Index = 0; Index < Length; Index++) {
      Put(Text[Index]);
    }
  }

  void PutRepeated(char Character, size_t Count) {
    for (size_t Index = 0; Index < Count; Index++) {
      Put(Character);
    }
  }

  size_t Finish() {
    if (mPendingCr) {
      mPendingCr = false;
      Store(Cr);
    }
    mBuffer[mLength] = '\0';
    return mLength;
  }

private:
  void Store(char Character) {
    if (mLength < mCapacity) {
      mBuffer[mLength++] = Character;
    }
  }

  char* mBuffer;
  size_t mCapacity;
  size_t mLength = 0;
  bool mPendingCr = false;
  bool mAfterLf = false;
};

size_t TextLength(const char* Text) {
  size_t Length = 0;
  while (Text[Length] != '\0') {
    Length++;
  }
  return Length;
}

void PutPadded(TextSink& Sink, const FormatDirective& Directive, const char* Text, size_t Length) {
  const bool ZeroPad = Directive.ZeroPad || Directive.Conversion == FormatConversion::HexUpper;
  const size_t Padding = Directive.Width > Length ? Directive.Width - Length : 0;
  if (ZeroPad && Length > 0 && Text[0] == '-') {
    Sink.Put('-');
    Text++;
    Length--;
  }
  Sink.PutRepeated(ZeroPad ? '0' : ' ', Padding);
  Sink.PutText(Text, Length);
}

// Digits of Value in Base, written backwards from End; returns the first digit.
char* FormatDigits(char* End, uint32_t Value, uint32_t Base) {
  constexpr char Digits[] = "0123456789ABCDEF";
  char* Cursor = End;
  do {
    *--Cursor = Digits[Value % Base];
    Value /= Base;
  } while (Value != 0);
  return Cursor;
}

void PutNumber(TextSink& Sink, const FormatDirective& Directive, uint32_t Value) {
  char Digits[NumberDigitsMax + 1];
  char* End = Digits + sizeof(Digits);
  char* First;
  if (Directive.Conversion == FormatConversion::Decimal) {
    const bool Negative = static_cast<int32_t>(Value) < 0;
    First = FormatDigits(End, Negative ? 0u - Value : Value, 10);
    if (Negative) {
      *--First = '-';
    }
  } else {
    First = FormatDigits(End, Value, 16);
  }
  PutPadded(Sink, Directive, First, static_cast<size_t>(End - First));
}

void PutStatus(TextSink& Sink, const FormatDirective& Directive, EFI_STATUS Status) {
  const char* Name = StatusName(Status);
  if (Name != nullptr) {
    PutPadded(Sink, Directive, Name, TextLength(Name));
    return;
  }
  const FormatDirective Number = {FormatConversion::HexUpper, true, StatusNumberWidth, 0};
  PutNumber(Sink, Number, static_cast<uint32_t>(Status));
}

void PutArgument(TextSink& Sink, const FormatDirective& Directive, const FormatArg& Arg) {
  switch (Directive.Conversion) {
  case FormatConversion::String: {
    const char* Text = Arg.String != nullptr ? Arg.String : NullStringText;
    PutPadded(Sink, Directive, Text, TextLength(Text));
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

} // namespace

size_t CharByCharFormatText(char* Buffer, size_t BufferSize, const char* Format,
                            const FormatArg* Args, size_t ArgCount) {
  if (Buffer == nullptr || BufferSize == 0) {
    return 0;
  }
  TextSink Sink(Buffer, BufferSize - 1);
  if (Format == nullptr) {
    return Sink.Finish();
  }
  size_t Used = 0;
  for (const char* Cursor = Format; *Cursor != '\0';) {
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
