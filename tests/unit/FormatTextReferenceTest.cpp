// FormatText against the reference, an earlier formatter kept apart from it: both must leave the
// same bytes and return the same length for every format, argument list and buffer size,
// truncation and line ends included.
#include "src/Library/Base/FormatText.h"
#include "tests/reference/CharByCharFormatText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct Input {
  std::string Format;
  std::vector<FormatArg> Args;
};

// Every byte of the buffer, not only the text: a stray write after the zero is a difference too.
std::vector<char> Run(decltype(&FormatText) Formatter, const Input& In, size_t BufferSize,
                      size_t& Length) {
  std::vector<char> Buffer(BufferSize + 1, '#');
  Length = Formatter(BufferSize == 0 ? nullptr : Buffer.data(), BufferSize, In.Format.c_str(),
                     In.Args.empty() ? nullptr : In.Args.data(), In.Args.size());
  return Buffer;
}

void ExpectSameAtEverySize(const Input& In) {
  const size_t Largest = In.Format.size() * 3 + 16;
  for (size_t Size = 0; Size <= Largest; Size++) {
    size_t Length = 0;
    size_t ReferenceLength = 0;
    const std::vector<char> Text = Run(&FormatText, In, Size, Length);
    const std::vector<char> Reference = Run(&CharByCharFormatText, In, Size, ReferenceLength);
    ASSERT_EQ(Length, ReferenceLength) << "buffer size " << Size;
    ASSERT_EQ(Text, Reference) << "buffer size " << Size;
  }
}

const std::string LongText(300, 'L');

TEST(FormatTextReference, ChosenFormats) {
  const std::vector<Input> Inputs = {
      {"", {}},
      {"plain text", {}},
      {"\n", {}},
      {"\r", {}},
      {"\r\n\n\r\r\r\n\n", {}},
      {"a\rb\nc\r\nd\n\re", {}},
      {"ends with a lone CR\r", {}},
      {"\r%x\r", {MakeFormatArg(0x1Fu)}},
      {"\n%5d\n", {MakeFormatArg(-7)}},
      {"\r%%\n%%\r", {}},
      {"%a|%a|%a", {MakeFormatArg("x\n\ry"), MakeFormatArg(nullptr), MakeFormatArg("\r")}},
      {"\n%a", {MakeFormatArg("\rafter")}},
      {"%a", {MakeFormatArg(LongText.c_str())}},
      {"%300x|%08X|%X|%-4d", {MakeFormatArg(1u), MakeFormatArg(2u), MakeFormatArg(3u)}},
      {"%r %r %12r",
       {MakeFormatArg(EFI_STATUS{0}), MakeFormatArg(EFI_STATUS{0x8000000000000019}),
        MakeFormatArg(EFI_STATUS{0x1234})}},
      {"%x %a %q %", {MakeFormatArg("wrong kind")}},
      {"%07", {}},
      {"Output PwrPerf Register: PortID: 0x%x, Offset:0x%x, Field[%2d:%2d], Value:%8x. "
       "Result:%8x\n",
       {MakeFormatArg(0x58u), MakeFormatArg(0x1E0u), MakeFormatArg(4), MakeFormatArg(4),
        MakeFormatArg(1u), MakeFormatArg(1u)}},
  };
  for (const Input& In : Inputs) {
    SCOPED_TRACE(testing::PrintToString(In.Format));
    ASSERT_NO_FATAL_FAILURE(ExpectSameAtEverySize(In));
  }
}

// Formats built from pieces that meet at every kind of boundary: line ends next to directives,
// padding after a held-back CR, strings with their own line ends, directives without arguments.
TEST(FormatTextReference, GeneratedFormats) {
  const std::vector<std::string> Pieces = {
      "a",  "text ", " ",   "\r", "\n",  "\r\n", "\n\r", "%%", "%x",  "%4x", "%08X",
      "%X", "%d",    "%3d", "%a", "%6a", "%r",   "%9r",  "%q", "%05", "%",   "0x"};
  const std::vector<const char*> Strings = {"",       "ab", "line\n", "\r",
                                            "a\r\nb", "%x", nullptr,  LongText.c_str()};
  std::mt19937 Random(12);
  auto Pick = [&Random](size_t Count) { return static_cast<size_t>(Random() % Count); };
  for (int Round = 0; Round < 400; Round++) {
    Input In;
    const size_t PieceCount = 1 + Pick(12);
    for (size_t Index = 0; Index < PieceCount; Index++) {
      In.Format += Pieces[Pick(Pieces.size())];
    }
    const size_t ArgCount = Pick(6);
    for (size_t Index = 0; Index < ArgCount; Index++) {
      switch (Pick(3)) {
      case 0:
        In.Args.push_back(MakeFormatArg(static_cast<uint32_t>(Random())));
        break;
      case 1:
        In.Args.push_back(MakeFormatArg(Strings[Pick(Strings.size())]));
        break;
      default:
        In.Args.push_back(MakeFormatArg(EFI_STATUS{Pick(2) == 0 ? Pick(40) : Random()}));
        break;
      }
    }
    SCOPED_TRACE(testing::PrintToString(In.Format));
    ASSERT_NO_FATAL_FAILURE(ExpectSameAtEverySize(In));
  }
}

} // namespace
