// korrin-sim as users run it: what reaches stdout, the files it writes, and bad input.
#include "tests/support/DefaultSettings.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using scenario::RunCli;
using scenario::TempFile;

TEST(KorrinSimCli, StdoutIsExactlyTheUartBytesAndTheSummaryGoesToStderr) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const scenario::CliRun run = RunCli({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, sim::Boot(sim::BoardConfig{}).uart);
  EXPECT_TRUE(run.out.starts_with("Config PnpSetting Start !!!\r\nBx PNP"))
      << run.out.substr(0, 60);
  const std::regex summary(
      "korrin-sim: variable Setup, 925 bytes, read whole, built by the tool; PnpSetting 3\n"
      "korrin-sim: revision 0x05, stepping 2 \\(Bx\\); PnpSetting 3 selects by stepping; "
      "stepping 2 takes the Bx table\n"
      "korrin-sim: table Bx, 233 records programmed, 2097 mailbox accesses\n"
      "korrin-sim: every field read back as written\n"
      "korrin-sim: ([0-9]+) bytes on the serial line, ([0-9.]+) ms at 115200 "
      "baud \\(11\\.0 bits per byte\\); model time [0-9.]+ ms, [0-9]+ accesses\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(run.err, match, summary)) << run.err;
  EXPECT_EQ(std::stoul(match[1]), run.out.size());
  // Start, eight data bits, two stop bits per byte.
  EXPECT_NEAR(std::stod(match[2]), run.out.size() * 11 / 115.2, 0.1);
}

TEST(KorrinSimCli, FlagsShapeTheBoard) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* secondLine; // nullptr: fewer lines than two
  };
  TempFile setup("setup.bin", std::string(818, '\0') + '\x04' + std::string(106, '\0'));
  const Case cases[] = {
      {{"--revision", "0x02"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--pnp", "4", "--revision", "9"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--setup", setup.Path()}, 0, "A0/A1 PNP Power & Performance table"},
      // --pnp sets Setup's byte; SetupRecovery's file keeps its own.
      {{"--recovery", setup.Path(), "--pnp", "5"}, 0, "Bx PNP Power & Performance table"},
      {{"--no-setup", "--recovery", setup.Path()}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--stepping", "A1"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--stepping", "b0"}, 0, "Bx PNP Power & Performance table"},
      {{"--no-setup", "--recovery-pnp", "4"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--no-setup", "--pnp", "4"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--pnp", "0", "--recovery-pnp", "4", "--setup-size", "924"},
       0,
       "A0/A1 PNP Power & Performance table"},
      {{"--no-setup", "--recovery", setup.Path()}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--setup-size", "100", "--recovery-pnp", "0"}, 0, "Pnp setting is disabled. SkipConfi"},
      {{"--no-setup", "--recovery-size", "1000"}, 3, ""}, // the assertion opens with a blank line
      // q35 answers revision 0 (stepping 8), so selection by stepping takes Bx; a --revision
      // there would change nothing and is refused.
      {{"--board", "q35"}, 0, "Bx PNP Power & Performance table"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) {
      joined += arg + " ";
    }
    SCOPED_TRACE(joined);
    const scenario::CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<std::string> lines = scenario::ConsoleLines(run.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.secondLine);
  }
}

TEST(KorrinSimCli, TraceCommentsNameTheRecordOfEachMailboxCommand) {
  TempFile trace("commented-trace.txt");
  ASSERT_EQ(RunCli({"--pnp", "4", "--trace", trace.Path()}).status, 0);
  const std::string written = trace.Read();
  const std::regex command("mem w32 0xE00000D0 0x([0-9A-F]{8})  # ([^\n]*)\n");
  std::vector<std::string> comments;
  for (auto it = std::sregex_iterator(written.begin(), written.end(), command);
       it != std::sregex_iterator(); ++it) {
    comments.push_back((*it)[2]);
  }
  ASSERT_EQ(comments.size(), 3u * 172u); // read, write, read-back per record
  // The table is the one the driver announced on the serial line before the pass.
  EXPECT_EQ(comments[0], "record 1 read: port 0x00 offset 0x00000018 field 22:22 (A0/A1)");
  EXPECT_EQ(comments[1], "record 1 write: port 0x00 offset 0x00000018 field 22:22 (A0/A1)");
  EXPECT_EQ(comments.back(), "record 172 read-back: port 0x46 offset 0x0000C000 field 0:0 "
                             "(A0/A1)");
}

TEST(KorrinSimCli, TraceFileHoldsEveryAccessInOrder) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  TempFile trace("trace.txt");
  const scenario::CliRun run = RunCli({"--pnp", "0", "--trace", trace.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  sim::BoardConfig board;
  board.setup.pnp = 0;
  board.trace = true;
  std::string expected;
  for (const std::string& line : scenario::TraceLines(sim::Boot(board))) {
    expected += line + "\n";
  }
  // Comments aside, the file is the model's own trace.
  const std::string written = trace.Read();
  EXPECT_EQ(std::regex_replace(written, std::regex("  # [^\n]*"), ""), expected);
  // The UART initialisation and the first byte's poll, as the serial line sees them.
  EXPECT_NE(expected.find("io w8 0x03FB 0x87\nio w8 0x03F9 0x00\nio w8 0x03F8 0x01\n"
                          "io w8 0x03FB 0x07\n"),
            std::string::npos);
  EXPECT_NE(expected.find("io r8 0x03FD 0x60\nio w8 0x03F8 0x43\n"), std::string::npos);
}

} // namespace
