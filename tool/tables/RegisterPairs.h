// Two tables' registers side by side: one entry per register of either, in the order of the
// tables. Registers of the second table alone come after the register that precedes them there.
#pragma once

#include "tool/tables/Tables.h"

#include <optional>
#include <vector>

namespace sim::tables {

struct RegisterPair {
  uint8_t port;
  uint32_t offset;
  std::optional<Register> left;
  std::optional<Register> right;
};

std::vector<RegisterPair> PairRegisters(const Table& left, const Table& right);

} // namespace sim::tables
