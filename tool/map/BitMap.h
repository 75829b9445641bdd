// What a bit map shows: for each register of a table, in table order, what the table leaves in
// each of its 32 bits; for two tables, their registers side by side; optionally the register
// values a boot left behind.
#pragma once

#include "model/devices/Sideband.h"
#include "tool/tables/Tables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::map {

constexpr unsigned RegisterBits = 32;

enum class Cell { Untouched, One, Zero };

// cells[bit]: the last record covering the bit decides it, as the pass writes them in order.
using BitRow = std::array<Cell, RegisterBits>;

struct MapRow {
  uint8_t port;
  uint32_t offset;
  std::vector<std::optional<BitRow>> tables; // per table shown; none: the table lacks the register
  std::optional<uint32_t> value;             // after the boot, when the registers were given
};

struct BitMap {
  std::vector<tables::TableId> tables; // one, or two side by side
  bool hasValues = false;
  std::vector<MapRow> rows;
};

BitRow RowOf(const tables::Table& table, const tables::Register& reg);

// One table, or A0A1 and Bx together; `values` the registers after a boot, if given.
BitMap BuildBitMap(const std::vector<tables::TableId>& tables,
                   const std::optional<SidebandValues>& values);

} // namespace sim::map
