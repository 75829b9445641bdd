// The findings of one run: its record lines aligned against the table, then every line and
// record the alignment leaves over explained.
#pragma once

#include "tool/check/Alignment.h"
#include "tool/check/Finding.h"
#include "tool/check/Run.h"

#include <optional>
#include <vector>

namespace sim::check {

struct RunOutcome {
  std::optional<tables::TableId> table; // none: the run chose no table that the log shows
  bool inferred = false;                // taken from the record lines, the banner being absent
  bool stoppedAtAssertion = false;      // the run's last line is the driver's assertion
  size_t expected = 0;
  size_t seen = 0;
  size_t applied = 0;
  std::vector<Finding> findings; // in line order
};

struct RunContext {
  std::optional<tables::TableId> forced; // --table
  uint64_t spanEnd = 0;                  // the run's last line in the log
  bool goesOn = false; // more of the run follows, checked apart: no truncation to report
  bool first = false;  // the log's first run: the capture may have begun after its start
};

RunOutcome AnalyseRun(const Run& run, const RunContext& context, Aligner& aligner);

} // namespace sim::check
