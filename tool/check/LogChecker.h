// Checks a captured log line by line against the tables: cuts it into runs of the driver,
// checks each run as it ends and hands its findings on. Memory stays flat: a run holds at most
// Aligner::MaxLines lines; the lines past that are checked one by one.
#pragma once

#include "tool/check/Alignment.h"
#include "tool/check/Finding.h"
#include "tool/check/LogDecoder.h"
#include "tool/check/Run.h"
#include "tool/check/RunAnalysis.h"

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::check {

// What one run came to, handed on once its findings are.
struct RunSummary {
  size_t run = 0; // from 1
  uint64_t firstLine = 0;
  uint64_t lastLine = 0;
  std::optional<tables::TableId> table;
  enum class Source { Banner, RecordLines, DumpValues, Option, None } source = Source::None;
  bool disabled = false;
  bool stoppedAtAssertion = false;
  size_t expected = 0;
  size_t seen = 0;
  size_t applied = 0;
  size_t findings = 0;
  size_t byKind[FindingKindCount] = {}; // in AllFindingKinds' order
};

class FindingSink {
public:
  virtual ~FindingSink() = default;
  virtual void Report(const Finding& finding) = 0;
  virtual void RunDone(const RunSummary&) {}
};

struct CheckTotals {
  bool driverText = false; // any line of the driver's at all
  size_t runs = 0;
  size_t expected = 0;
  size_t seen = 0;
  size_t applied = 0;
  size_t findings = 0;
  size_t byKind[FindingKindCount] = {}; // in AllFindingKinds' order
  std::vector<tables::TableId> tables;  // checked against, in the order first used
  std::vector<tables::TableId> banners; // the banners the log shows
  size_t inferredRuns = 0;              // runs whose table came from their record lines alone
  size_t disabledRuns = 0;
  size_t stoppedRuns = 0; // runs that stopped at the driver's assertion
  bool dump = false;      // a register dump's check, not a log's
  LogEncoding encoding = LogEncoding::Utf8;
  std::string unreadable; // for an unreadable log, what it looks like
};

class LogChecker {
public:
  LogChecker(std::optional<tables::TableId> forced, FindingSink& sink);

  void Line(uint64_t number, std::string_view line);
  void Finish(uint64_t lastLine);
  const CheckTotals& Totals() const { return totals_; }

private:
  void NewRunUnless(bool keep, uint64_t number);
  void Flush(uint64_t spanEnd);
  void Add(uint64_t number, LineKind kind, const LogLine& line);
  void CheckPastLimit(const RunEvent& event);
  void Count(const RunOutcome& outcome);
  void Emit(Finding finding);
  void EndRun();

  std::optional<tables::TableId> forced_;
  FindingSink& sink_;
  Aligner aligner_;
  Run run_;
  bool pastLimit_ = false;
  std::optional<tables::TableId> pastLimitTable_;
  CheckTotals totals_;
  std::optional<RunSummary> current_; // the run counted, until its summary is handed on
};

// The index of `kind` in AllFindingKinds.
size_t FindingKindIndex(FindingKind kind);

// Reads the whole log through a LogChecker. `readFailed` tells a read error apart from the end.
CheckTotals CheckLog(std::istream& in, std::optional<tables::TableId> forced, FindingSink& sink,
                     bool& readFailed);

} // namespace sim::check
