// One run of the driver as a log shows it: from a start message (or wherever the log picks it
// up) to the next, with the record lines and assertions it printed.
#pragma once

#include "tool/check/LogLine.h"
#include "tool/tables/Tables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::check {

struct RunEvent {
  uint64_t line;
  LineKind kind; // Record, Malformed, Assertion or FailedStatus
  RecordLine record;
  std::string text; // printable, for the kinds without numbers
};

struct Run {
  bool started = false;   // its start message is in the log
  uint64_t firstLine = 0; // its first line of the driver's
  std::optional<tables::TableId> banner;
  bool disabled = false;
  uint64_t disabledLine = 0;
  std::string disabledText;
  bool ended = false; // its end message is in the log
  uint64_t lastDriverLine = 0;
  std::vector<RunEvent> events;

  bool Empty() const { return !started && !banner && !disabled && !ended && events.empty(); }
  bool HasRecordLines() const;
};

} // namespace sim::check
