// What one line of a captured log holds of the driver's text. The driver's text may follow
// anything on its line (a capture tool's timestamp, another component's output) and ends it.
#pragma once

#include "tool/tables/Tables.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace sim::check {

enum class LineKind {
  Other,        // nothing of the driver's
  Start,        // "Config PnpSetting Start !!!"
  Banner,       // the table the driver chose
  Heading,      // "Korrin Power & Performance"
  Record,       // one record's line, parsed
  Malformed,    // starts as a record line but does not parse
  End,          // "Config PnpSetting End !!!"
  Disabled,     // "Pnp setting is disabled. SkipConfi"
  DisabledEnd,  // the disabled message's second line
  Assertion,    // "ASSERT [Korrin] file(line): expression"
  FailedStatus, // "ASSERT_EFI_ERROR (Status = ...)", any module's
};

// A record line's numbers; `entry` is the record it names.
struct RecordLine {
  tables::Record entry;
  uint32_t result;
};

struct LogLine {
  LineKind kind = LineKind::Other;
  std::optional<tables::TableId> banner;
  RecordLine record{};
  std::string_view text; // the driver's text on the line
};

LogLine ClassifyLine(std::string_view line);

} // namespace sim::check
