/*
 * Replays a table's records, in order, into one cell per register bit, then attaches the boot
 * values by port and offset. The rows follow the order of the registers or of the register pairs.
 */
#include "tool/map/BitMap.h"

#include "tool/tables/RegisterPairs.h"

namespace sim::map {

using tables::GetTable;
using tables::Register;

BitRow RowOf(const tables::Table& table, const Register& reg) {
  BitRow row{};
  row.fill(Cell::Untouched);
  for (size_t i = reg.first; i < reg.first + reg.count; ++i) {
    const tables::Record& record = table.records[i];
    // With LowBit 4, HighBit 5 and Value 2, bit 4 becomes Zero and bit 5 One. The second bound
    // keeps a HighBit above 31 from writing past the row.
    for (unsigned bit = record.LowBit; bit <= record.HighBit && bit < RegisterBits; ++bit) {
      const bool one = ((record.Value >> (bit - record.LowBit)) & 1u) != 0;
      row[bit] = one ? Cell::One : Cell::Zero;
    }
  }
  return row;
}

BitMap BuildBitMap(const std::vector<tables::TableId>& ids,
                   const std::optional<SidebandValues>& values) {
  BitMap map{ids, values.has_value(), {}};
  if (ids.size() == 1) {
    const tables::Table& table = GetTable(ids[0]);
    for (const Register& reg : tables::Registers(table)) {
      map.rows.push_back({reg.port, reg.offset, {RowOf(table, reg)}, std::nullopt});
    }
  } else {
    // Both ids are indexed directly, so `ids` must hold two here.
    const tables::Table& left = GetTable(ids[0]);
    const tables::Table& right = GetTable(ids[1]);
    for (const tables::RegisterPair& pair : tables::PairRegisters(left, right)) {
      MapRow row{pair.port, pair.offset, {std::nullopt, std::nullopt}, std::nullopt};
      if (pair.left) {
        row.tables[0] = RowOf(left, *pair.left);
      }
      if (pair.right) {
        row.tables[1] = RowOf(right, *pair.right);
      }
      map.rows.push_back(row);
    }
  }
  if (values) {
    for (MapRow& row : map.rows) {
      // A register missing from `values` keeps an empty value.
      const auto it = values->find({row.port, row.offset});
      if (it != values->end()) {
        row.value = it->second;
      }
    }
  }
  return map;
}

} // namespace sim::map
