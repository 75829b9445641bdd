// korrin-sim as users run it: what reaches stdout, the files it writes, and bad input.
#include "support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using scenario::RunCli;
using scenario::TempFile;

TEST(KorrinSimCli, StdoutIsExactlyTheUartBytesAndTheSummaryGoesToStderr) {
  const scenario::CliRun run = RunCli({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, sim::Boot(sim::BoardConfig{}).uart);
  EXPECT_TRUE(run.out.starts_with("Config PnpSetting Start !!!\r\nBx PNP"))
      << run.out.substr(0, 60);
  const std::regex summary(
      "korrin-sim: table Bx, 233 records programmed, 2097 mailbox accesses\n"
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
      {{"--setup", setup.Path(), "--pnp", "5"}, 0, "Bx PNP Power & Performance table"},
      {{"--no-setup", "--recovery-pnp", "4"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--no-setup", "--pnp", "4"}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--pnp", "0", "--recovery-pnp", "4", "--setup-size", "924"},
       0,
       "A0/A1 PNP Power & Performance table"},
      {{"--no-setup", "--recovery", setup.Path()}, 0, "A0/A1 PNP Power & Performance table"},
      {{"--setup-size", "100", "--recovery-pnp", "0"}, 0, "Pnp setting is disabled. SkipConfi"},
      {{"--no-setup", "--recovery-size", "1000"}, 3, ""}, // the assertion opens with a blank line
      {{"--board", "q35", "--revision", "1"}, 0, "Bx PNP Power & Performance table"},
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

TEST(KorrinSimCli, TraceFileHoldsEveryAccessInOrder) {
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
  EXPECT_EQ(trace.Read(), expected);
  // The UART initialisation and the first byte's poll, as the serial line sees them.
  EXPECT_NE(expected.find("io w8 0x03FB 0x87\nio w8 0x03F9 0x00\nio w8 0x03F8 0x01\n"
                          "io w8 0x03FB 0x07\n"),
            std::string::npos);
  EXPECT_NE(expected.find("io r8 0x03FD 0x60\nio w8 0x03F8 0x43\n"), std::string::npos);
}

TEST(KorrinSimCli, BadInputIsNamedAndExitsTwo) {
  TempFile badLine("bad-line.txt", "0x03 0x11 0x1\n# fine so far\n0x03 0x12\n");
  TempFile badPort("bad-port.txt", "0x100 0x11 0x1\n");
  TempFile badValue("bad-value.txt", "0x03 0x11 0x100000000\n");
  const std::string badLinePath = badLine.Path();
  struct Case {
    std::vector<std::string> args;
    std::string named; // what the message must mention
  };
  const Case cases[] = {
      {{"--pnp", "256"}, "'256'"},
      {{"--pnp", "0x1G"}, "'0x1G'"},
      {{"--revision", "-1"}, "--revision"},
      {{"--recovery-pnp", ""}, "--recovery-pnp"},
      {{"--setup-size", "12abc"}, "'12abc'"},
      {{"--setup-size", "99999999999999999999"}, "--setup-size"},
      {{"--pnp"}, "--pnp"},
      {{"--frobnicate"}, "'--frobnicate'"},
      {{"3"}, "'3'"},
      {{"--board", "q36"}, "'q36'"},
      {{"--setup", "/nonexistent/setup.bin"}, "/nonexistent/setup.bin"},
      {{"--recovery", "/nonexistent/recovery.bin"}, "/nonexistent/recovery.bin"},
      {{"--registers", "/nonexistent/registers.txt"}, "/nonexistent/registers.txt"},
      {{"--registers", badLinePath}, badLinePath + ":3: "},
      {{"--registers", badPort.Path()}, badPort.Path() + ":1: bad port '0x100'"},
      {{"--registers", badValue.Path()}, badValue.Path() + ":1: bad value"},
      {{"--dump", "/nonexistent/dir/dump.txt", "--pnp", "0"}, "/nonexistent/dir/dump.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const scenario::CliRun run = RunCli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              c.args[0] == "--dump" ? 3 : 1) // a boot that ran also has its summary
        << run.err;
  }
}

} // namespace
