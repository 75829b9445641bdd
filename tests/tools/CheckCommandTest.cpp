// check as users run it: the report's two forms and the exit status.
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using tools::RunCommand;

// Keeps a log on disk for as long as the object lives, because check takes a path and not a text.
// Two live objects with the same name in one process would share the file, and the first to go
// would remove it for both.
class TempLog {
public:
  // The process id keeps test processes that run at the same time out of each other's files.
  TempLog(const std::string& name, const std::string& text)
      : path_(std::filesystem::temp_directory_path() /
              ("korrin-check-" + std::to_string(::getpid()) + "-" + name)) {
    // Binary mode keeps CR LF and raw bytes as given. The unnamed stream closes at the end of this
    // statement, so the text is on disk before check opens it.
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempLog() { std::filesystem::remove(path_); }
  std::string Path() const { return path_.string(); }

private:
  std::filesystem::path path_;
};

// The default board's log with record 10's result changed and record 50's line gone; a boot
// whose text is not that log stops the test here.
void Damaged(std::string& log) {
  std::vector<std::string> lines = tools::BootLines(sim::BoardConfig{});
  ASSERT_EQ(lines.size(), 237u) << "the default board's boot is not a whole log";
  lines[12].replace(lines[12].rfind("Result:       1"), 15, "Result:       0"); // record 10
  lines.erase(lines.begin() + 52);                                              // record 50
  log = tools::JoinLines(lines);
}

TEST(CheckCommand, TextNamesEachFindingThenSumsUp) {
  std::string damaged;
  ASSERT_NO_FATAL_FAILURE(Damaged(damaged));
  const TempLog log("damaged.log", damaged);
  const tools::CommandRun run = RunCommand({"check", log.Path()});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string name = log.Path();
  EXPECT_EQ(run.out,
            name +
                ":13: mismatch: run 1 record 10 port 0x00 offset 0x00000018 [12:12] value 0x1 "
                "result 0x0\n" +
                name +
                ":53: missing: run 1 record 50 port 0x03 offset 0x0000000B [5:0] value 0x2F "
                "result -\n" +
                name + ": table Bx from the log; 1 run; 233 records expected, 232 seen, 231 " +
                "applied; 2 findings (1 mismatch, 1 missing)\n");
  EXPECT_EQ(run.err, "");
}

TEST(CheckCommand, JsonHoldsTheSameFindings) {
  std::string damaged;
  ASSERT_NO_FATAL_FAILURE(Damaged(damaged));
  const TempLog log("damaged.log", damaged);
  const tools::CommandRun run = RunCommand({"check", log.Path(), "--json"});
  EXPECT_EQ(run.status, 1) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["table"], "Bx");
  EXPECT_EQ(report["table_source"], "log");
  EXPECT_EQ(report["records_expected"], 233);
  EXPECT_EQ(report["records_seen"], 232);
  EXPECT_EQ(report["records_applied"], 231);
  ASSERT_EQ(report["findings"].size(), 2u);
  EXPECT_EQ(report["findings"][0],
            nlohmann::json::parse(R"({"kind": "mismatch", "run": 1, "line": 13, "record": 10,
              "port": 0, "offset": 24, "high_bit": 12, "low_bit": 12, "value": 1, "result": 0,
              "text": null})"));
  EXPECT_EQ(report["findings_by_kind"], nlohmann::json::parse(R"({"mismatch": 1, "missing": 1})"));
  ASSERT_EQ(report["run_summaries"].size(), 1u);
  EXPECT_EQ(report["run_summaries"][0]["table_source"], "banner");
  EXPECT_EQ(report["run_summaries"][0]["records_seen"], 232);
  EXPECT_EQ(report["findings"][1]["kind"], "missing");
  EXPECT_TRUE(report["findings"][1]["result"].is_null());

  const TempLog healthy("healthy.log", tools::JoinLines(tools::BootLines(tools::BoardWithPnp(4))));
  const tools::CommandRun clean =
      RunCommand({"check", healthy.Path(), "--json", "--table", "a0a1"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  const nlohmann::json ok = nlohmann::json::parse(clean.out);
  EXPECT_EQ(ok["findings"], nlohmann::json::array());
  EXPECT_EQ(ok["table"], "A0/A1");
  EXPECT_EQ(ok["table_source"], "option");
  EXPECT_EQ(ok["records_applied"], 172);
}

TEST(CheckCommand, ExitStatus) {
  const TempLog disabled("disabled.log",
                         tools::JoinLines(tools::BootLines(tools::BoardWithPnp(0))));
  const TempLog foreign("foreign.log", "BdsDxe: starting Boot0001\r\nShell> \xFF\xFE\r\n");
  const TempLog empty("empty.log", "");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* outHas;
  };
  // Status 0 means no findings, 1 findings, 2 that nothing could be checked. Forcing a table moves
  // a log between them: the disabled run goes from 0 to 1, and the foreign text from 2 to 1, as a
  // run cut before record 1.
  const Case cases[] = {
      {{"check", disabled.Path()}, 0, "the driver chose no table (PnpSetting disabled)"},
      {{"check", disabled.Path(), "--table", "Bx"},
       1,
       ":2: disabled: run 1: Pnp setting is disabled."},
      {{"check", foreign.Path()}, 2, ""},
      {{"check", empty.Path()}, 2, ""},
      {{"check", foreign.Path(), "--table", "Bx"}, 1, ":2: truncated: run 1 record 1 port 0x00"},
      {{"check", "/nonexistent/board.log"}, 2, ""},
      {{"check", std::filesystem::temp_directory_path().string()}, 2, ""},
      {{"check", disabled.Path(), "--table", "Cx"}, 2, ""},
      {{"check"}, 2, ""},
  };
  for (const Case& c : cases) {
    // The last case has no log argument, so the size is tested before args[1] is read.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no log");
    const tools::CommandRun run = RunCommand(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
    if (c.status == 2) {
      EXPECT_NE(run.err, "");
    }
  }
}

} // namespace

namespace {

TEST(Subcommands, TheToolsHelpNamesThem) {
  const tools::CommandRun run = RunCommand({"--help"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* name : {"check", "table", "map"}) {
    // The spaces on both sides make this match a listed command, not the same word inside an
    // option such as --table.
    EXPECT_NE(run.out.find(std::string("  ") + name + " "), std::string::npos) << name;
  }
}

} // namespace
