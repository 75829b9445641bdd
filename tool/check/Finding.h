// One thing a captured log shows wrong, with where it stands in the log and in the table.
#pragma once

#include "tool/tables/Tables.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace sim::check {

enum class FindingKind {
  Mismatch,   // the record's line shows a Result other than its Value
  Missing,    // the record has no line
  OutOfOrder, // the record's line stands outside the aligned order
  Duplicate,  // a second line for a record already seen
  Unexpected, // a record line no record of the table has
  Malformed,  // starts as a record line but does not parse
  Disabled,   // the driver chose no table, yet one was asked for
  Assertion,  // an assertion line of the driver
  Truncated,  // the run stops before its last record
  CutStart,   // the log picks the run up after its first records
  WrongValue, // the record's line shows another Value than the table's
};

// Every kind, in the order reports count them.
constexpr FindingKind AllFindingKinds[] = {
    FindingKind::Mismatch,   FindingKind::WrongValue, FindingKind::Missing,
    FindingKind::OutOfOrder, FindingKind::Duplicate,  FindingKind::Unexpected,
    FindingKind::Malformed,  FindingKind::CutStart,   FindingKind::Truncated,
    FindingKind::Assertion,  FindingKind::Disabled};
constexpr size_t FindingKindCount = std::size(AllFindingKinds);

const char* FindingKindName(FindingKind kind);

struct Finding {
  FindingKind kind;
  uint64_t line;                // from 1; for a missing record, the line it should have come before
  std::optional<size_t> record; // from 1, in table order
  std::optional<tables::Record> entry;
  std::optional<uint32_t> result;
  std::string text; // the driver's text on the line, printable; empty when there is none
  size_t run = 0;   // from 1, in log order; set as the finding is handed on
};

// Bytes outside printable ASCII as \xNN, a backslash as \\, at most MaxTextBytes of the line.
std::string PrintableText(std::string_view text);
constexpr size_t MaxTextBytes = 160;

} // namespace sim::check
