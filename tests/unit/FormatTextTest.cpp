/*
 * Pins down the text FormatText produces: number padding, strings, status names, line ends,
 * truncation and directives it cannot serve. Most tests are tables of cases that RunCases passes
 * to Format, which calls FormatText and checks the returned length and the closing zero before
 * handing back the text. The truncation test calls Format itself with its own buffer sizes. Empty
 * and null buffers go straight to FormatText, since Format needs room for at least the zero.
 */
#include "src/Library/Base/FormatText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<FormatArg>;

// Also used under %d, where the same 32 bits are read as signed: 0xFFFFFFFE prints as -2.
FormatArg Int(uint32_t Value) {
  return MakeFormatArg(Value);
}
FormatArg Signed(int32_t Value) {
  return MakeFormatArg(Value);
}
FormatArg Str(const char* Value) {
  return MakeFormatArg(Value);
}
FormatArg Status(EFI_STATUS Value) {
  return MakeFormatArg(Value);
}

// Formats into a heap buffer of exactly BufferSize bytes, so the sanitizers see any write past
// it, and an argument array of exactly the given length, so they see any read past it too.
std::string Format(const char* Fmt, const Args& Arguments, size_t BufferSize = 256) {
  std::vector<char> Buffer(BufferSize, '#');
  std::vector<FormatArg> Exact(Arguments);
  const size_t Length = FormatText(Buffer.data(), Buffer.size(), Fmt,
                                   Exact.empty() ? nullptr : Exact.data(), Exact.size());
  // The returned length leaves out the closing zero, so a full buffer of 256 bytes gives 255.
  // BufferSize must be at least 1 for this to hold.
  EXPECT_LT(Length, BufferSize);
  EXPECT_EQ(Buffer[Length], '\0') << "not terminated at the returned length";
  return std::string(Buffer.data(), Length);
}

struct Case {
  const char* Name;
  const char* Fmt;
  Args Arguments;
  std::string Expected;
};

// Uses Format's default buffer of 256 bytes, so an expected text longer than 255 characters would
// come back cut.
void RunCases(const std::vector<Case>& Cases) {
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Format(C.Fmt, C.Arguments), C.Expected);
  }
}

// The width counts the sign: -42 under %05d is a dash and four digits, "-0042", while %5d puts two
// spaces before the dash. A width under %X pads with zeros even without the flag; %x needs the
// flag for that.
TEST(FormatText, NumbersAndWidths) {
  RunCases({
      {"hex has no leading zeros", "%x", {Int(0)}, "0"},
      {"hex digits are upper case", "%x", {Int(0xdeadbeef)}, "DEADBEEF"},
      {"upper hex without width", "%X", {Int(0xab)}, "AB"},
      {"decimal negative", "%d", {Signed(-1)}, "-1"},
      {"decimal most negative", "%d", {Signed(INT32_MIN)}, "-2147483648"},
      {"decimal largest", "%d", {Signed(INT32_MAX)}, "2147483647"},
      {"unsigned above 2^31 under %d is negative", "%d", {Int(0xFFFFFFFE)}, "-2"},
      {"width pads with spaces", "%8x", {Int(1)}, "       1"},
      {"width under %d", "%2d", {Int(9)}, " 9"},
      {"width already filled", "%2d", {Int(22)}, "22"},
      {"width shorter than the number", "%2x", {Int(0x123)}, "123"},
      {"zero flag pads with zeros", "%08x", {Int(0x1f)}, "0000001F"},
      {"upper X pads with zeros without the flag", "%8X", {Int(0x1f)}, "0000001F"},
      {"zeros go after the sign", "%05d", {Signed(-42)}, "-0042"},
      {"spaces go before the sign", "%5d", {Signed(-42)}, "  -42"},
      {"percent sign", "100%%", {}, "100%"},
      {"register line",
       "Output PwrPerf Register: PortID: 0x%x, Offset:0x%x, Field[%2d:%2d], Value:%8x. "
       "Result:%8x\n",
       {Int(0), Int(0xC000), Int(22), Int(9), Int(1), Int(1)},
       "Output PwrPerf Register: PortID: 0x0, Offset:0xC000, Field[22: 9], Value:       1. "
       "Result:       1\r\n"},
  });
}

// Zero padding treats a string as plain text, so "-ab" under %05a becomes "00-ab", unlike a
// negative number, whose sign stays in front.
TEST(FormatText, Strings) {
  RunCases({
      {"plain", "[%a]", {Str("Korrin")}, "[Korrin]"},
      {"empty", "[%a]", {Str("")}, "[]"},
      {"null", "[%a]", {Str(nullptr)}, "[<null string>]"},
      {"width pads with spaces", "[%6a]", {Str("ab")}, "[    ab]"},
      {"zero width pads with zeros", "[%05a]", {Str("ab")}, "[000ab]"},
      {"a leading dash is text, not a sign", "[%05a]", {Str("-ab")}, "[00-ab]"},
      {"assertion line",
       "ASSERT [%a] %a(%d): %a\n",
       {Str("Korrin"), Str("BaseMath.cpp"), Int(12), Str("Divisor != 0")},
       "ASSERT [Korrin] BaseMath.cpp(12): Divisor != 0\r\n"},
  });
}

TEST(FormatText, StatusNames) {
  // The top bit marks an error and the rest is its code: E | 14 is "Not Found", while a plain 1 is
  // a warning. A code without a name prints its low 32 bits as eight hex digits, so E | 34 gives
  // "00000022". The whole code decides whether there is a name: E | 0x100000005 must not be looked
  // up as error 5.
  constexpr EFI_STATUS E = 0x8000000000000000ULL;
  RunCases({
      {"success", "%r", {Status(0)}, "Success"},
      {"first warning", "%r", {Status(1)}, "Warning Unknown Glyph"},
      {"last warning", "%r", {Status(5)}, "Warning Stale Data"},
      {"past the warnings", "%r", {Status(6)}, "00000006"},
      {"first error", "%r", {Status(E | 1)}, "Load Error"},
      {"not found", "%r", {Status(E | 14)}, "Not Found"},
      {"time out", "%r", {Status(E | 18)}, "Time out"},
      {"incompatible version", "%r", {Status(E | 25)}, "Incompatible Version"},
      {"reserved slot", "%r", {Status(E | 29)}, "Reserved (29)"},
      {"last error", "%r", {Status(E | 33)}, "Compromised Data"},
      {"past the errors", "%r", {Status(E | 34)}, "00000022"},
      {"error code zero", "%r", {Status(E)}, "00000000"},
      {"only the low half of a big code", "%r", {Status(E | 0x100000005ULL)}, "00000005"},
      {"large warning", "%r", {Status(0x12345678ABCDEF01ULL)}, "ABCDEF01"},
      {"failed-status text",
       "\nASSERT_EFI_ERROR (Status = %r)\n",
       {Status(E | 14)},
       "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"},
  });
}

// Line ends come out as CR LF wherever they come from, arguments included.
TEST(FormatText, LineEnds) {
  // Pairs are taken from left to right, and CR LF and LF CR each give one line end. In "\r\n\rx"
  // the first two characters are a pair and the last CR stands alone; in "\n\r\n" the first two
  // are a pair and the last LF is a line end of its own. The pairing runs across the edge between
  // an argument and the format, so "ab\r" followed by "\n" gives one line end, not two.
  RunCases({
      {"LF", "a\nb", {}, "a\r\nb"},
      {"CR LF", "a\r\nb", {}, "a\r\nb"},
      {"LF CR", "a\n\rb", {}, "a\r\nb"},
      {"lone CR", "a\rb", {}, "a\rb"},
      {"CR at the end", "a\r", {}, "a\r"},
      {"two LF", "\n\n", {}, "\r\n\r\n"},
      {"CR then CR LF", "\r\r\n", {}, "\r\r\n"},
      {"LF CR LF", "\n\r\n", {}, "\r\n\r\n"},
      {"CR LF CR", "\r\n\rx", {}, "\r\n\rx"},
      {"LF inside an argument", "x%ay", {Str("1\n2")}, "x1\r\n2y"},
      {"CR of an argument meets LF of the format", "%a\n", {Str("ab\r")}, "ab\r\n"},
  });
}

TEST(FormatText, StopsAtTheBufferAndStaysTerminated) {
  struct EdgeCase {
    const char* Name;
    const char* Fmt;
    Args Arguments;
    size_t BufferSize;
    std::string Expected;
  };
  const std::string Long(300, 'z');
  // The buffer size includes the closing zero: "ab\n" needs five bytes for a, b, CR, LF and zero,
  // and with four the text ends after the CR. The oversized width does not fit in 32 bits, yet it
  // must still fill the buffer with padding and stop there.
  const EdgeCase Cases[] = {
      {"plain text", "abcdef", {}, 4, "abc"},
      {"one byte holds only the zero", "abc", {}, 1, ""},
      {"no room for the line end", "ab\n", {}, 3, "ab"},
      {"room for the CR of CR LF only", "ab\n", {}, 4, "ab\r"},
      {"room for the whole CR LF", "ab\n", {}, 5, "ab\r\n"},
      {"held-back CR at a full buffer", "ab\r", {}, 3, "ab"},
      {"inside zero padding", "%08X", {Int(0x1F)}, 5, "0000"},
      {"inside space padding", "%8x", {Int(1)}, 4, "   "},
      {"inside a string argument", "%a", {Str(Long.c_str())}, 256, std::string(255, 'z')},
      {"inside a status name", "%r", {Status(0x800000000000000EULL)}, 5, "Not "},
      {"a width wider than any buffer", "%99999999999x", {Int(7)}, 16, std::string(15, ' ')},
  };
  // Format's own checks on length and closing zero run for each size as well.
  for (const EdgeCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Format(C.Fmt, C.Arguments, C.BufferSize), C.Expected);
  }
}

// With size 0 not even the closing zero may be written, and a null buffer gives length 0 even when
// the size claims 16 bytes.
TEST(FormatText, EmptyBufferIsLeftAlone) {
  char Sentinel = '#';
  EXPECT_EQ(FormatText(&Sentinel, 0, "abc", nullptr, 0), 0u);
  EXPECT_EQ(Sentinel, '#');
  EXPECT_EQ(FormatText(nullptr, 16, "abc", nullptr, 0), 0u);
}

// What a caller that bypasses the compile-time check gets: the directive as written, and no
// read of an argument that is not there.
TEST(FormatText, DirectivesItCannotServeArePrintedAsWritten) {
  // A directive that cannot be served leaves its argument for the next one: in "%a %x" with one
  // number, %a is printed as written and %x still gets the 5. A directive cut off by the end of
  // the format is printed as far as it goes.
  RunCases({
      {"no argument left", "%x %x", {Int(7)}, "7 %x"},
      {"no arguments at all", "%d%a%r", {}, "%d%a%r"},
      {"wrong kind is not consumed", "%a %x", {Int(5)}, "%a 5"},
      {"string where a status belongs", "%r", {Str("x")}, "%r"},
      {"unknown conversion", "%q %d", {Int(3)}, "%q 3"},
      {"unsupported flag", "%-5d %d", {Int(3)}, "%-5d 3"},
      {"length modifier", "%lx", {Int(3)}, "%lx"},
      {"format ends inside a directive", "ab%08", {Int(3)}, "ab%08"},
      {"format ends at the percent", "ab%", {Int(3)}, "ab%"},
      {"percent after a flag", "%0%", {}, "%0%"},
  });
}

// Format also checks that the closing zero is written at position 0, so a null format still leaves
// a valid empty string.
TEST(FormatText, NullFormatGivesEmptyText) {
  EXPECT_EQ(Format(nullptr, {}), "");
}

} // namespace
