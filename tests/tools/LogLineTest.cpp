// Reading a captured log: lines across read blocks, and what each line holds of the driver's.
#include "tool/check/LogLine.h"
#include "tool/check/LineReader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using sim::check::LineKind;

// Each line read, and the number it is read under.
std::vector<std::pair<std::string, uint64_t>> ReadAll(const std::string& text, size_t block) {
  std::istringstream in(text);
  sim::check::LineReader reader(in, block);
  std::vector<std::pair<std::string, uint64_t>> lines;
  for (std::string_view line; reader.Next(line);) {
    lines.emplace_back(line, reader.LineNumber());
  }
  EXPECT_FALSE(reader.ReadFailed());
  return lines;
}

// `text` in UTF-16, little-endian or big.
std::string Utf16(const std::string& text, bool little) {
  std::string wide;
  for (const char c : text) {
    wide += little ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return wide;
}

TEST(LineReader, SameLinesWhateverTheBlockSize) {
  const std::string longLine = std::string(10000, 'y') + "END";
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, uint64_t>> lines; // each with its number
  };
  const Case cases[] = {
      {"a\r\nb\nc", {{"a", 1}, {"b", 2}, {"c", 3}}},
      {"\n\r\n", {{"", 1}, {"", 2}}},
      {"", {}},
      {"x\r", {{"x", 1}}},
      {"one\r\r\ntwo\r\n", {{"one", 1}, {"two", 2}}},
      {std::string("nul\0byte\n", 9), {{std::string("nul\0byte", 8), 1}}},
      // A CR alone splits the text, on the line an editor shows it on; encodings and terminal
      // sequences are read through.
      {"a\rb\rc", {{"a", 1}, {"b", 1}, {"c", 1}}},
      {"a\r\rb\r", {{"a", 1}, {"b", 1}}}, // a run of CRs is one split, as CR CR LF is one end
      {"10%\r20%\r\nnext\n", {{"10%", 1}, {"20%", 1}, {"next", 2}}},
      {"\xFF\xFE" + Utf16("one\r\ntwo\r", true), {{"one", 1}, {"two", 2}}},
      {"\xFE\xFF" + Utf16("one\ntw\xE9", false), {{"one", 1}, {"tw?", 2}}},
      {Utf16("Config PnpSetting Start !!!\r\n", true), {{"Config PnpSetting Start !!!", 1}}},
      {"\xEF\xBB\xBFone\ntwo", {{"one", 1}, {"two", 2}}},
      {"\x1b[31mred\x1b[0m\r\n\x1b]0;title\x07text\n", {{"red", 1}, {"text", 2}}},
      // An endless line keeps its tail, where the driver's text would be.
      {longLine + "\nnext\n",
       {{longLine.substr(longLine.size() - sim::check::LineReader::MaxLineBytes), 1}, {"next", 2}}},
  };
  for (size_t block : {size_t{1}, size_t{3}, size_t{7}, size_t{1} << 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("block " + std::to_string(block) + ": " + c.text.substr(0, 12));
      EXPECT_EQ(ReadAll(c.text, block), c.lines);
    }
  }
}

TEST(LogLine, DriverTextAfterAnyPrefix) {
  struct Case {
    std::string line;
    LineKind kind;
  };
  const std::string record =
      "Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[ 4: 4], Value:       1. "
      "Result:       1";
  const Case cases[] = {
      {"Config PnpSetting Start !!!", LineKind::Start},
      {"[    4.118203] Config PnpSetting Start !!!", LineKind::Start},
      {"12:00:01.5 <COM1> Bx PNP Power & Performance table  ", LineKind::Banner},
      {"Korrin Power & Performance", LineKind::Heading},
      {"Config PnpSetting End !!!", LineKind::End},
      {"Pnp setting is disabled. SkipConfi", LineKind::Disabled},
      {"PnpSetting End !!!", LineKind::DisabledEnd},
      {"ASSERT [Korrin] PwrPerfEntry.cpp(50): !EFI_ERROR (Status)", LineKind::Assertion},
      {"ASSERT [PciBus] Foo.c(1): 0", LineKind::Other},
      {"ASSERT_EFI_ERROR (Status = Not Found)", LineKind::FailedStatus},
      {"DXE: Config PnpSetting Start !!! (again)", LineKind::Other}, // the message must end it
      {"[1.0] " + record, LineKind::Record},
      {record + " \t", LineKind::Record},
      {record.substr(0, 60), LineKind::Malformed},
      {record.substr(0, 14), LineKind::Malformed},
      {record.substr(0, 9), LineKind::Other},
      {record + "x", LineKind::Malformed},
      {"Output PwrPerf Register: PortID: 0x58, Offset:0x1e0, Field[ 4: 4], Value:       1. "
       "Result:       1",
       LineKind::Malformed}, // lower-case digits: not the driver's
      {"Output PwrPerf Register: PortID: 0x058, Offset:0x1E0, Field[ 4: 4], Value:       1. "
       "Result:       1",
       LineKind::Malformed}, // a leading zero
      {"Output PwrPerf Register: PortID: 0x158, Offset:0x1E0, Field[ 4: 4], Value:       1. "
       "Result:       1",
       LineKind::Malformed}, // no such port
      {"Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[4: 4], Value:       1. "
       "Result:       1",
       LineKind::Malformed}, // a lost space
      {"Output PwrPerf Register: PortID: 0x 58, Offset:0x1E0, Field[ 4: 4], Value:       1. "
       "Result:       1",
       LineKind::Malformed}, // a space the driver does not print
      {"Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[ 4: 4], Value:        1. "
       "Result:       1",
       LineKind::Malformed}, // nine columns for an eight-column value
      {"Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[ 4:04], Value:       1. "
       "Result:       1",
       LineKind::Malformed}, // zero-padded where the driver pads with a space
      {"Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[ 4: 4], Value:       1. "
       "Result:      1",
       LineKind::Malformed}, // the last digit lost: the padding no longer adds up
      {"Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[100: 4], Value:12345678. "
       "Result:FEDCBA98",
       LineKind::Record}, // wider than their columns: printed without padding
      {"Outpu\x01 PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[ 4: 4]", LineKind::Malformed},
      {"PciBus: Output ready, Result: 3", LineKind::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(sim::check::ClassifyLine(c.line).kind, c.kind);
  }
}

TEST(LogLine, ARecordLineGivesItsNumbers) {
  const sim::check::LogLine parsed = sim::check::ClassifyLine(
      "[  0.5] Output PwrPerf Register: PortID: 0xA9, Offset:0x28, Field[31: 0], Value:FFFFFFFF. "
      "Result:       0 \r");
  ASSERT_EQ(parsed.kind, LineKind::Record);
  EXPECT_EQ(parsed.record.entry.Port, 0xA9);
  EXPECT_EQ(parsed.record.entry.Offset, 0x28u);
  EXPECT_EQ(parsed.record.entry.HighBit, 31);
  EXPECT_EQ(parsed.record.entry.LowBit, 0);
  EXPECT_EQ(parsed.record.entry.Value, 0xFFFFFFFFu);
  EXPECT_EQ(parsed.record.result, 0u);
  EXPECT_TRUE(parsed.text.starts_with("Output PwrPerf"));
}

} // namespace
