// Every tool numbers a record by its place in its table, from 1: the boot's summary, its trace
// comments, check's findings and table's listing name the same record by the same number.
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

namespace {

using scenario::TempFile;
using tools::RunCommand;

// Runs the tools on the same table and compares the record numbers they print, as ordered lists.
// The first test feeds a boot's output to check and sets the mismatches of the boot's JSON summary
// beside check's findings. The second sets the record comments of a boot's trace beside the rows
// of the table's CSV listing.
TEST(RecordNumbers, TheSummaryAndCheckNameQ35sMismatchesAlike) {
  const TempFile json("numbers-summary.json");
  const tools::CommandRun boot = RunCommand({"--board", "q35", "--summary-json", json.Path()});
  ASSERT_EQ(boot.status, 0) << boot.err;
  const TempFile log("numbers-q35.log", boot.out);
  const tools::CommandRun check = RunCommand({"check", log.Path(), "--json"});
  ASSERT_EQ(check.status, 1) << check.err;

  const nlohmann::json summary = nlohmann::json::parse(json.Read());
  const nlohmann::json report = nlohmann::json::parse(check.out);
  std::vector<int> fromSummary;
  for (const auto& m : summary["mismatches"]) {
    fromSummary.push_back(m["record"]);
  }
  std::vector<int> fromCheck;
  for (const auto& finding : report["findings"]) {
    if (finding["kind"] == "mismatch") {
      fromCheck.push_back(finding["record"]);
    }
  }
  // A fixed count keeps two empty lists from passing as equal.
  ASSERT_EQ(fromSummary.size(), 154u);
  EXPECT_EQ(fromSummary, fromCheck);
  // Two lists that both counted from 0 would still agree, so the first number is checked by
  // itself.
  EXPECT_EQ(fromSummary.front(), 1);
}

TEST(RecordNumbers, TraceCommentsNumberRecordsAsTableLists) {
  const TempFile trace("numbers-trace.txt");
  ASSERT_EQ(RunCommand({"--pnp", "4", "--trace", trace.Path()}).status, 0);
  const std::string written = trace.Read();
  const std::regex comment("# record ([0-9]+) read: port 0x([0-9A-F]{2}) offset 0x([0-9A-F]{8})");
  std::vector<std::string> fromTrace;
  for (auto it = std::sregex_iterator(written.begin(), written.end(), comment);
       it != std::sregex_iterator(); ++it) {
    fromTrace.push_back((*it)[1].str() + ",0x" + (*it)[2].str() + ",0x" + (*it)[3].str());
  }
  const tools::CommandRun table = RunCommand({"table", "A0A1", "--format", "csv"});
  ASSERT_EQ(table.status, 0);
  const std::regex row("\nA0/A1,([0-9]+),(0x[0-9A-F]{2}),(0x[0-9A-F]{8}),");
  std::vector<std::string> fromTable;
  for (auto it = std::sregex_iterator(table.out.begin(), table.out.end(), row);
       it != std::sregex_iterator(); ++it) {
    fromTable.push_back((*it)[1].str() + "," + (*it)[2].str() + "," + (*it)[3].str());
  }
  ASSERT_EQ(fromTable.size(), 172u);
  EXPECT_EQ(fromTrace, fromTable);
}

} // namespace
