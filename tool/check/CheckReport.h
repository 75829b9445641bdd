// The two forms of check's report: one line per finding, a line per run when the log holds
// several, and a summary line; or one JSON object. Both write each finding as it comes, so a
// huge log's report needs no memory beyond the runs' summaries in JSON.
#pragma once

#include "tool/check/LogChecker.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <ostream>
#include <string>

namespace sim::check {

// "table Bx from the log; 1 run; 233 records expected, 233 seen, 233 applied; 0 findings".
std::string SummaryText(const CheckTotals& totals, std::optional<tables::TableId> forced);
// "run 2, lines 238-475: table Bx from its banner; 233 records expected, ...".
std::string RunSummaryText(const RunSummary& run);

class TextReport : public FindingSink {
public:
  TextReport(std::ostream& out, std::string logName) : out_(out), logName_(std::move(logName)) {}
  void Report(const Finding& finding) override;
  void RunDone(const RunSummary& run) override;
  void Finish(const CheckTotals& totals, std::optional<tables::TableId> forced);

private:
  void FlushPending();

  std::ostream& out_;
  std::string logName_;
  // The first run's line waits: with one run the summary line says it all.
  std::string pending_;
};

class JsonReport : public FindingSink {
public:
  // At most this many runs are listed one by one; the rest are counted.
  static constexpr size_t MaxListedRuns = 10000;

  JsonReport(std::ostream& out, std::string logName);
  void Report(const Finding& finding) override;
  void RunDone(const RunSummary& run) override;
  void Finish(const CheckTotals& totals, std::optional<tables::TableId> forced);

private:
  std::ostream& out_;
  std::string logName_;
  bool first_ = true;
  nlohmann::ordered_json runs_ = nlohmann::ordered_json::array();
  size_t runsOmitted_ = 0;
};

} // namespace sim::check
