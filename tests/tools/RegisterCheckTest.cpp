// check --registers: a register dump read on a board against a table, field by field, with a
// log check's findings and exit statuses.
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using scenario::TempFile;
using tools::RunCommand;

// The dump a default boot leaves: every register of the Bx table, as written.
std::string BootDump(const std::vector<std::string>& flags = {}) {
  // The dump is read back into a string before this object goes out of scope, so callers hold the
  // text and not a path.
  const TempFile dump("board-dump.txt");
  std::vector<std::string> args = flags;
  args.insert(args.end(), {"-o", "/dev/null", "--dump", dump.Path()});
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_EQ(scenario::RunCli(args).status, 0);
  return dump.Read();
}

// Swaps the first occurrence of from and leaves the caller's dump as it was. When from includes
// its newline, an empty replacement takes the whole line out and shifts the later lines up by one.
std::string WithLine(const std::string& dump, const std::string& from, const std::string& to) {
  std::string text = dump;
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  return text;
}

TEST(RegisterCheck, EachFieldOfTheTableAgainstTheDump) {
  const std::string healthy = BootDump();
  // Record 1 writes bit 22 of port 0x00 offset 0x18 to 1, which its last line shows.
  const std::string firstLine = healthy.substr(0, healthy.find('\n') + 1);
  struct Case {
    const char* name;
    std::string dump;
    std::vector<std::string> args;
    int status;
    std::string outHas;
  };
  const Case cases[] = {
      {"the dump of a healthy boot",
       healthy,
       {},
       0,
       "table Bx by the dump's values; 1 run; 233 records expected, 233 seen, 233 applied; 0 "
       "findings"},
      {"the A0A1 boot's dump, its table told by the values",
       BootDump({"--pnp", "4"}),
       {},
       0,
       "table A0/A1 by the dump's values"},
      {"a field that did not take",
       WithLine(healthy, firstLine, "0x00 0x00000018 0x00000000\n"),
       {},
       1,
       ":1: mismatch: run 1 record 1 port 0x00 offset 0x00000018 [22:22] value 0x1 result 0x0"},
      {"a register the dump lacks: one finding, not one a field",
       WithLine(healthy, firstLine, ""),
       {"--table", "Bx"},
       1,
       "missing: run 1 record 1 port 0x00 offset 0x00000018 [22:22] value 0x1 result -: the dump "
       "has no line for this register"},
      {"no register of either table", "0x7F 0x00000001 0x1\n", {}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFile dump("check-dump.txt", c.dump);
    std::vector<std::string> args = {"check", "--registers", dump.Path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tools::CommandRun run = RunCommand(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
  }
  const TempFile dump("check-dump.txt", WithLine(healthy, firstLine, ""));
  const tools::CommandRun json = RunCommand({"check", "--registers", dump.Path(), "--json"});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["findings_by_kind"], nlohmann::json::parse(R"({"missing": 1})"));
  EXPECT_EQ(report["records_seen"], 233 - 22); // the register's 22 records
}

} // namespace
