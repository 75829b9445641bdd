// Formats a compile-time check passes, each directive given an argument of its kind, as debug
// print hands them to the formatter: the result must match the character-at-a-time reference
// byte for byte at every buffer size, up to past the longest argument.
#include "src/Library/Base/FormatDirective.h"
#include "src/Library/Base/FormatText.h"
#include "tests/reference/CharByCharFormatText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr EFI_STATUS NotFound = 0x800000000000000EULL;
const std::string LongText(300, 'L');

// One argument of the kind each directive wants, cycling through values that reach the sign,
// the widest digits, line ends inside strings, the null string and unnamed statuses. A format
// with a directive no checked format can hold gives false.
bool ArgumentsFor(const std::string& Format, std::vector<FormatArg>& Args) {
  const uint32_t Integers[] = {0x2A, 0xBEEF, 0xFFFFFFFF, 7, static_cast<uint32_t>(-5), 0};
  const char* const Strings[] = {"str", "a\nb\r", nullptr, "", LongText.c_str(), "%x"};
  const EFI_STATUS Statuses[] = {0, NotFound, 0x1234, 5};
  for (size_t At = 0; At < Format.size(); At++) {
    if (Format[At] != '%') {
      continue;
    }
    const FormatDirective Directive = ParseFormatDirective(Format.c_str() + At);
    At += Directive.Length - 1;
    const size_t Index = Args.size();
    switch (FormatArgKindFor(Directive.Conversion)) {
    case FormatArgKind::Integer:
      Args.push_back(MakeFormatArg(Integers[Index % std::size(Integers)]));
      break;
    case FormatArgKind::String:
      Args.push_back(MakeFormatArg(Strings[Index % std::size(Strings)]));
      break;
    case FormatArgKind::Status:
      Args.push_back(MakeFormatArg(Statuses[Index % std::size(Statuses)]));
      break;
    default:
      if (Directive.Conversion != FormatConversion::Percent) {
        return false;
      }
    }
  }
  return true;
}

void ExpectSameAtEverySize(const std::string& Format) {
  std::vector<FormatArg> Args;
  ASSERT_TRUE(ArgumentsFor(Format, Args)) << "not a format a check would pass";
  const FormatArg* Arguments = Args.empty() ? nullptr : Args.data();
  for (size_t Size = 0; Size <= Format.size() * 3 + 320; Size++) {
    // Every byte of the buffer, not only the text: a stray write after the zero is a
    // difference too.
    std::vector<char> Text(Size + 1, '#');
    std::vector<char> Reference(Size + 1, '#');
    char* const TextBuffer = Size == 0 ? nullptr : Text.data();
    char* const ReferenceBuffer = Size == 0 ? nullptr : Reference.data();
    const size_t Length = FormatText(TextBuffer, Size, Format.c_str(), Arguments, Args.size());
    const size_t ReferenceLength =
        CharByCharFormatText(ReferenceBuffer, Size, Format.c_str(), Arguments, Args.size());
    ASSERT_EQ(Length, ReferenceLength) << "buffer size " << Size;
    ASSERT_EQ(Text, Reference) << "buffer size " << Size;
  }
}

TEST(CheckedFormat, ChosenFormats) {
  const char* const Formats[] = {
      "",
      "plain text, no directive",
      "Config PnpSetting End !!!\n",
      "Pnp setting is disabled. SkipConfi\nPnpSetting End !!!\n",
      ("Output PwrPerf Register: PortID: 0x%x, Offset:0x%x, Field[%2d:%2d], Value:%8x. "
       "Result:%8x\n"),
      "ASSERT [%a] %a(%d): %a\n",
      "\nASSERT_EFI_ERROR (Status = %r)\n",
      "%x%d%X%a%r",
      "100%% of %d%%",
      "%%%x%%\r\n%%",
      "\r%x\r",
      "\n%5d\n%05d|%0d",
      "a\r\nb%a\rc%a\n\rd%a",
      "[%6a][%05a][%300x][%08X][%12r][%9r]",
      "ab\r%4xcd%%%a\n%05d",
  };
  for (const char* Format : Formats) {
    SCOPED_TRACE(testing::PrintToString(std::string(Format)));
    ASSERT_NO_FATAL_FAILURE(ExpectSameAtEverySize(Format));
  }
}

// Plain text of every length up to 17 meeting every kind of text end, and hex fields of every
// digit count against widths below, at and above it, so the buffer ends inside the padding,
// inside the digits and just after them.
TEST(CheckedFormat, TextLengthsAndFieldWidths) {
  const char* const Ends[] = {"", "%x", "\n", "\r\n", "\n\r", "\r", "%%", "\t", "\xC3\xA9"};
  for (size_t Run = 0; Run <= 17; Run++) {
    for (const char* End : Ends) {
      const std::string Format = std::string(Run, 'w') + End + "%X tail";
      SCOPED_TRACE(testing::PrintToString(Format));
      ASSERT_NO_FATAL_FAILURE(ExpectSameAtEverySize(Format));
    }
  }
  const char* const Widths[] = {"", "1", "7", "8", "9", "16", "08", "012"};
  for (const char* Width : Widths) {
    for (const char* Letter : {"x", "X"}) {
      const std::string Format = std::string("[%") + Width + Letter + "]";
      SCOPED_TRACE(Format);
      ASSERT_NO_FATAL_FAILURE(ExpectSameAtEverySize(Format)); // 0x2A: two digits
      ASSERT_NO_FATAL_FAILURE(
          ExpectSameAtEverySize(Format + "%" + Width + Letter + "%" + Width + Letter)); // 4 and 8
    }
  }
}

// Formats built from pieces that meet at every kind of boundary: line ends and "%%" next to
// directives, padding after a held-back CR, strings with their own line ends.
TEST(CheckedFormat, GeneratedFormats) {
  const std::vector<std::string> Pieces = {"a",  "text ", " ",   "\r",   "\n", "\r\n", "\n\r",
                                           "%%", "%x",    "%4x", "%08X", "%X", "%d",   "%3d",
                                           "%a", "%6a",   "%r",  "%9r",  "0x", "%05d", "%02x"};
  std::mt19937 Random(21);
  for (int Round = 0; Round < 300; Round++) {
    std::string Format;
    const size_t PieceCount = 1 + Random() % 12;
    for (size_t Index = 0; Index < PieceCount; Index++) {
      Format += Pieces[Random() % Pieces.size()];
    }
    SCOPED_TRACE(testing::PrintToString(Format));
    ASSERT_NO_FATAL_FAILURE(ExpectSameAtEverySize(Format));
  }
}

} // namespace
