// The two forms of check's report: one line per finding and a summary line, or one JSON object.
// Both write each finding as it comes, so a huge log's report needs no memory.
#pragma once

#include "tool/check/LogChecker.h"

#include <optional>
#include <ostream>
#include <string>

namespace sim::check {

// "table Bx from the log; 1 run; 233 records expected, 233 seen, 233 applied; 0 findings".
std::string SummaryText(const CheckTotals& totals, std::optional<tables::TableId> forced);

class TextReport : public FindingSink {
public:
  TextReport(std::ostream& out, std::string logName) : out_(out), logName_(std::move(logName)) {}
  void Report(const Finding& finding) override;
  void Finish(const CheckTotals& totals, std::optional<tables::TableId> forced);

private:
  std::ostream& out_;
  std::string logName_;
};

class JsonReport : public FindingSink {
public:
  JsonReport(std::ostream& out, std::string logName);
  void Report(const Finding& finding) override;
  void Finish(const CheckTotals& totals, std::optional<tables::TableId> forced);

private:
  std::ostream& out_;
  std::string logName_;
  bool first_ = true;
};

} // namespace sim::check
