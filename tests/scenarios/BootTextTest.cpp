// What a whole boot prints, for each way the option byte and the stepping choose a table.
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using scenario::ConsoleLines;

// Used with regex_match, so it has to cover a whole line without its CR LF. It fixes the shape
// only: bit numbers take two places, as in [ 8: 0], while any run of spaces may precede a value.
// The full-line comparisons in the tests below pin the exact padding.
const std::regex RegisterLine(R"(Output PwrPerf Register: PortID: 0x[0-9A-F]{1,2}, )"
                              R"(Offset:0x[0-9A-F]{1,4}, Field\[[ 0-9]\d:[ 0-9]\d\], )"
                              R"(Value: *[0-9A-F]{1,8}\. Result: *[0-9A-F]{1,8})");

// Start, table message, pass heading, one line per record, end; every line ends in CR LF.
void ExpectProgrammingRun(const sim::BootResult& result, const char* tableMessage, size_t records) {
  EXPECT_FALSE(result.trapped);
  EXPECT_EQ(result.status, EfiSuccess);
  ASSERT_TRUE(result.uart.ends_with("\r\n"));
  // A stray CR or LF without its partner makes the two counts differ.
  EXPECT_EQ(std::count(result.uart.begin(), result.uart.end(), '\n'),
            std::count(result.uart.begin(), result.uart.end(), '\r'));
  const std::vector<std::string> lines = ConsoleLines(result.uart);
  // The four extra lines are the start, table message, heading and end, so 172 records give 176
  // lines. This check is fatal because the indexing below relies on the count.
  ASSERT_EQ(lines.size(), records + 4);
  EXPECT_EQ(lines[0], "Config PnpSetting Start !!!");
  EXPECT_EQ(lines[1], tableMessage);
  EXPECT_EQ(lines[2], "Korrin Power & Performance");
  // Record n, counted from 1, is at lines[n + 2]; the end line follows the last record.
  for (size_t i = 3; i < 3 + records; ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], RegisterLine)) << "line " << i << ": " << lines[i];
  }
  EXPECT_EQ(lines.back(), "Config PnpSetting End !!!");
  // Each record costs one write command and two reads, and each of those three commands takes
  // three mailbox accesses. For 233 records that is 233 writes, 466 reads and 2097 accesses.
  EXPECT_EQ(result.writeCommands, records);
  EXPECT_EQ(result.readCommands, 2 * records);
  EXPECT_EQ(result.mailboxAccesses, 9 * records);
  EXPECT_TRUE(result.badCommands.empty());
}

TEST(BootText, AutomaticSelectionOnA0SiliconRunsTheA0A1Table) {
  sim::BoardConfig board;
  board.revision = 0x01;
  const sim::BootResult result = sim::Boot(board);
  ASSERT_NO_FATAL_FAILURE(ExpectProgrammingRun(result, "A0/A1 PNP Power & Performance table", 172));
  const std::vector<std::string> lines = ConsoleLines(result.uart);
  EXPECT_EQ(lines[3], "Output PwrPerf Register: PortID: 0x0, Offset:0x18, Field[22:22], "
                      "Value:       1. Result:       1");
  // Port 0x00 offset 0x20 [8:0] = 0x1: a one-digit low bit is padded to two places.
  EXPECT_EQ(lines[3 + 23], "Output PwrPerf Register: PortID: 0x0, Offset:0x20, Field[ 8: 0], "
                           "Value:       1. Result:       1");
  // The last record: port 0x46, offset 0xC000 [0] = 0x0.
  EXPECT_EQ(lines[3 + 171], "Output PwrPerf Register: PortID: 0x46, Offset:0xC000, Field[ 0: 0], "
                            "Value:       0. Result:       0");
}

TEST(BootText, DefaultBoardRunsTheBxTable) {
  const sim::BootResult result = sim::Boot(sim::BoardConfig{});
  ASSERT_NO_FATAL_FAILURE(ExpectProgrammingRun(result, "Bx PNP Power & Performance table", 233));
  const std::vector<std::string> lines = ConsoleLines(result.uart);
  // Record 26 of this table clears bit 8 of port 0x00 offset 0x21.
  EXPECT_EQ(lines[3 + 25], "Output PwrPerf Register: PortID: 0x0, Offset:0x21, Field[ 8: 8], "
                           "Value:       0. Result:       0");
  // Port 0x03 offset 0x9 [23:0] = 0x3FFFFC: the widest value of the table fills the field.
  EXPECT_EQ(lines[3 + 44], "Output PwrPerf Register: PortID: 0x3, Offset:0x9, Field[23: 0], "
                           "Value:  3FFFFC. Result:  3FFFFC");
  EXPECT_EQ(lines[3 + 232], "Output PwrPerf Register: PortID: 0x44, Offset:0x88, Field[ 0: 0], "
                            "Value:       0. Result:       0");
}

TEST(BootText, OtherOptionValuesDisableTheConfiguration) {
  // Options 3, 4 and 5 select a table; these values lie on both sides of that range, plus the
  // largest byte.
  for (uint8_t pnp : {0, 1, 2, 6, 255}) {
    // The cast to int prints the option as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "PnpSetting " << int{pnp});
    sim::BoardConfig board;
    board.setup.pnp = pnp;
    const sim::BootResult result = sim::Boot(board);
    // The line break after "SkipConfi" is part of the expected bytes. ExpectedBoot.h spells out
    // the same text in kDisabledText, so the two must change together.
    EXPECT_EQ(result.uart, "Config PnpSetting Start !!!\r\nPnp setting is disabled. "
                           "SkipConfi\r\nPnpSetting End !!!\r\n");
    // Not even a register read is allowed when the option selects no table, yet the boot still
    // returns success.
    EXPECT_EQ(result.mailboxAccesses, 0u);
    EXPECT_TRUE(result.touched.empty());
    EXPECT_FALSE(result.trapped);
    EXPECT_EQ(result.status, EfiSuccess);
  }
}

TEST(BootText, SteppingSelectsTheTableUnlessTheOptionNamesOne) {
  struct Case {
    uint8_t pnp;
    uint8_t revision;
    bool a0a1;
    bool steppingRead;
  };
  // With option 3, revisions 1 to 4 give A0/A1, and 0 and 5 test the edges of that range. The last
  // two rows pair an option with a revision that would select the other table under option 3, so
  // they show that the option wins and the stepping is not read.
  const Case cases[] = {
      {3, 0x01, true, true},  {3, 0x02, true, true},   {3, 0x03, true, true},
      {3, 0x04, true, true},  {3, 0x05, false, true},  {3, 0x0E, false, true},
      {3, 0x00, false, true}, {3, 0x0F, false, true},  {3, 0xFF, false, true},
      {4, 0x07, true, false}, {5, 0x01, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "PnpSetting " << int{c.pnp} << ", revision 0x" << std::hex << int{c.revision});
    sim::BoardConfig board;
    board.setup.pnp = c.pnp;
    board.revision = c.revision;
    board.trace = true;
    board.idealDevices = true; // a short trace: the stepping read, not the line's polls
    const sim::BootResult result = sim::Boot(board);
    const std::vector<std::string> lines = ConsoleLines(result.uart);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              c.a0a1 ? "A0/A1 PNP Power & Performance table" : "Bx PNP Power & Performance table");
    EXPECT_EQ(lines.size(), (c.a0a1 ? 172u : 233u) + 4);
    char revisionRead[40];
    // The trace line includes the value read, so revision 0x05 expects "mem r8 0xE00F8008 0x05".
    std::snprintf(revisionRead, sizeof revisionRead, "mem r8 0xE00F8008 0x%02X", c.revision);
    const std::vector<std::string> trace = scenario::TraceLines(result);
    // Whole trace lines are compared, and exactly one match is required: a second read of the
    // stepping would fail too.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), revisionRead), c.steppingRead ? 1 : 0);
  }
}

} // namespace
