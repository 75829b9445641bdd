// What the mailbox sees during a whole boot, and how register state shows in the log.
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

std::string Line(const char* op, const char* reg, uint32_t value) {
  char text[48];
  std::snprintf(text, sizeof text, "mem %s %s 0x%08X", op, reg, value);
  return text;
}

// One record's read, write and read-back as the mailbox registers see them.
void AppendRecord(std::vector<std::string>& lines, uint32_t extension, uint32_t readCommand,
                  uint32_t writeCommand, uint32_t before, uint32_t after) {
  const std::vector<std::string> record = {
      Line("w32", "MSG_ADDR_EXT", extension), Line("w32", "MSG_CTRL", readCommand),
      Line("r32", "MSG_DATA", before),        Line("w32", "MSG_ADDR_EXT", extension),
      Line("w32", "MSG_DATA", after),         Line("w32", "MSG_CTRL", writeCommand),
      Line("w32", "MSG_ADDR_EXT", extension), Line("w32", "MSG_CTRL", readCommand),
      Line("r32", "MSG_DATA", after),
  };
  lines.insert(lines.end(), record.begin(), record.end());
}

std::vector<std::string> MailboxLines(const sim::BootResult& result) {
  std::vector<std::string> lines;
  for (const sim::Access& access : result.trace) {
    if (access.space == sim::Space::Memory && access.address >= 0xE00000D0 &&
        access.address <= 0xE00000D8) {
      lines.push_back(sim::FormatNamedAccess(access));
    }
  }
  return lines;
}

// The accesses from the first read command of a register to the end of its run of records.
std::vector<std::string> RunOf(const std::vector<std::string>& mailbox, uint32_t readCommand,
                               size_t records) {
  const std::string first = Line("w32", "MSG_CTRL", readCommand);
  for (size_t i = 1; i < mailbox.size(); ++i) {
    if (mailbox[i] == first) {
      const size_t end = std::min(mailbox.size(), i - 1 + 9 * records);
      return {mailbox.begin() + static_cast<ptrdiff_t>(i - 1),
              mailbox.begin() + static_cast<ptrdiff_t>(end)};
    }
  }
  return {};
}

class MailboxTrace : public ::testing::Test {
protected:
  // Ideal devices: the mailbox's accesses without the UART's line-status polls between them.
  static sim::BootResult TracedBoot(sim::BoardConfig board) {
    board.trace = true;
    board.idealDevices = true;
    return sim::Boot(board);
  }
};

TEST_F(MailboxTrace, BxRecordsOfOneRegisterAreAppliedOneAtATimeInTableOrder) {
  sim::BoardConfig board;
  board.registers = {{0x63, 0x600, 0x8001ABCD}};
  const sim::BootResult result = TracedBoot(board);
  const std::vector<std::string> mailbox = MailboxLines(result);

  // Port 0x58 offset 0x1E0: [4] = 1, [0] = 0, [5] = 1, [3] = 1, [1] = 1, [2] = 1 from zero.
  std::vector<std::string> expected;
  const uint32_t values[] = {0x00, 0x10, 0x10, 0x30, 0x38, 0x3A, 0x3E};
  for (int i = 0; i < 6; ++i) {
    AppendRecord(expected, 0x100, 0x0658E0F0, 0x0758E0F0, values[i], values[i + 1]);
  }
  EXPECT_EQ(RunOf(mailbox, 0x0658E0F0, 6), expected);

  // Port 0x63 offset 0x600 [31:15] = 0x5: bits 31..15 cleared, then 17 and 15 set.
  expected.clear();
  AppendRecord(expected, 0x600, 0x06630000 | 0xF0, 0x07630000 | 0xF0, 0x8001ABCD, 0x0002ABCD);
  EXPECT_EQ(RunOf(mailbox, 0x066300F0, 1), expected);

  // Port 0x00 offset 0x18 [22] = 1, the first record of the pass.
  expected.clear();
  AppendRecord(expected, 0x0, 0x100018F0, 0x110018F0, 0x0, 0x00400000);
  EXPECT_EQ(std::vector<std::string>(mailbox.begin(), mailbox.begin() + 9), expected);
  EXPECT_EQ(mailbox.size(), 9u * 233);
}

TEST_F(MailboxTrace, A0A1RecordsUseTheirPortsOpcodesAndTheExtendedOffset) {
  sim::BoardConfig board;
  board.setup.pnp = 4;
  board.registers = {{0x55, 0xFC, 0xFFFFFFFF}, {0xA2, 0xC000, 0x00000003}};
  const sim::BootResult result = TracedBoot(board);
  const std::vector<std::string> mailbox = MailboxLines(result);

  std::vector<std::string> expected;
  // Port 0x55 offset 0xFC: [17] = 0, [9] = 0.
  AppendRecord(expected, 0x0, 0x0455FCF0, 0x0555FCF0, 0xFFFFFFFF, 0xFFFDFFFF);
  AppendRecord(expected, 0x0, 0x0455FCF0, 0x0555FCF0, 0xFFFDFFFF, 0xFFFDFDFF);
  EXPECT_EQ(RunOf(mailbox, 0x0455FCF0, 2), expected);

  // Port 0xA2 offset 0xC000: [0] = 0, through the extension register.
  expected.clear();
  AppendRecord(expected, 0xC000, 0x06A200F0, 0x07A200F0, 0x3, 0x2);
  EXPECT_EQ(RunOf(mailbox, 0x06A200F0, 1), expected);
  EXPECT_EQ(mailbox.size(), 9u * 172);
}

TEST_F(MailboxTrace, RegistersCarryFromTheFileThroughTheRunIntoTheDump) {
  // Port 0x03 offset 0x11 in the Bx table: [31:22] = 0x20, [18] = 1, [17:12] = 4, [11:8] = 8.
  // Bits 21..19 and 7..0 lie outside every field and keep their value.
  scenario::TempFile registers("registers.txt", "# initial state\n"
                                                "0x03 0x00000011 0x803840FF\n"
                                                "\n"
                                                "0x99 0x00001234 0xDEADBEEF  # untouched\n");
  scenario::TempFile dump("dump.txt");
  const scenario::CliRun run =
      scenario::RunCli({"--registers", registers.Path(), "--dump", dump.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> split;
    std::istringstream text(dump.Read());
    for (std::string line; std::getline(text, line);) {
      split.push_back(line);
    }
    return split;
  }();
  EXPECT_EQ(lines.size(), 53u + 1); // the Bx table's registers and the one the file named
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0x03 0x00000011 0x083C48FF"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0x99 0x00001234 0xDEADBEEF"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0x58 0x000001E0 0x0000003E"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0xA9 0x00000028 0x00000000"), lines.end());
}

TEST_F(MailboxTrace, BitsThatDoNotStickShowAsAResultOtherThanTheValue) {
  sim::BoardConfig board;
  board.nonSticky = {{0x00, 0x18, 1u << 22}, {0x03, 0x9, 0x00000F00}};
  const std::vector<std::string> lines = scenario::ConsoleLines(sim::Boot(board).uart);
  ASSERT_GT(lines.size(), 48u);
  EXPECT_EQ(lines[3], "Output PwrPerf Register: PortID: 0x0, Offset:0x18, Field[22:22], "
                      "Value:       1. Result:       0");
  EXPECT_EQ(lines[4], "Output PwrPerf Register: PortID: 0x0, Offset:0x18, Field[21:21], "
                      "Value:       1. Result:       1");
  EXPECT_EQ(lines[3 + 44], "Output PwrPerf Register: PortID: 0x3, Offset:0x9, Field[23: 0], "
                           "Value:  3FFFFC. Result:  3FF0FC");
}

TEST_F(MailboxTrace, OnQ35NothingAnswersSoTheBxTableReadsBackZero) {
  sim::BoardConfig board;
  board.kind = sim::BoardKind::Q35;
  board.revision = 0x01; // not seen: nothing decodes the LPC bridge there
  const sim::BootResult result = sim::Boot(board);
  const std::vector<std::string> lines = scenario::ConsoleLines(result.uart);
  ASSERT_EQ(lines.size(), 233u + 4);
  EXPECT_EQ(lines[1], "Bx PNP Power & Performance table");
  for (size_t i = 3; i < 3 + 233; ++i) {
    EXPECT_TRUE(lines[i].ends_with("Result:       0")) << lines[i];
  }
  // The driver still issued every access and command; nothing carried one out.
  EXPECT_EQ(result.mailboxAccesses, 2097u);
  ASSERT_EQ(result.mailboxCommands.size(), 699u);
  for (const sim::MailboxCommandSeen& command : result.mailboxCommands) {
    EXPECT_FALSE(command.answered);
    EXPECT_EQ(command.loaded, 0u);
  }
  EXPECT_EQ(result.revisionAnswers, std::vector<uint8_t>{0}) << "the revision read answers zero";
  EXPECT_TRUE(result.touched.empty());
}

} // namespace
