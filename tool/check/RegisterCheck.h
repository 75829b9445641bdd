// A register dump read on a board (PORT OFFSET VALUE lines, as `korrin-sim --dump` writes them)
// against a table, field by field: a field holds what the last record writing its bits wrote.
// The findings and the report are a log check's: one run, `mismatch` for a field that holds
// another value, `missing` for a register of the table the dump lacks.
#pragma once

#include "tool/check/LogChecker.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sim::check {

struct DumpedRegister {
  uint8_t port;
  uint32_t offset;
  uint32_t value;
  uint64_t line; // in the dump, from 1
};

// With no `forced` table, the one whose fields the dump holds best (on a tie Bx). `lastLine` is
// the dump's line count. A dump that holds no register of either table and no table was asked
// for checks nothing: the totals then have no table and `driverText` false.
CheckTotals CheckRegisters(const std::vector<DumpedRegister>& dump, uint64_t lastLine,
                           std::optional<tables::TableId> forced, FindingSink& sink);

} // namespace sim::check
