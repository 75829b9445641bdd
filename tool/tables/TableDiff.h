// One table against another by register and field: the records only one of them has, and the
// fields both write with different values, in the order of the tables. Either may be built in or
// read from a file.
#pragma once

#include "tool/tables/Tables.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace sim::tables {

enum class DiffKind { ValueDiffers, OnlyLeft, OnlyRight };

struct DiffEntry {
  DiffKind kind;
  uint8_t port;
  uint32_t offset;
  uint8_t high;
  uint8_t low;
  std::optional<size_t> leftRecord; // numbered from 1, when the left table has the field
  std::optional<size_t> rightRecord;
  uint32_t leftValue = 0;
  uint32_t rightValue = 0;
  bool registerOnly = false; // the other table does not touch the register at all
};

// The tables are views: the records they show must outlive the diff.
struct TableDiff {
  Table left;
  Table right;
  std::vector<DiffEntry> entries;
};

TableDiff DiffTables(const Table& left, const Table& right);
TableDiff DiffTables(TableId left, TableId right);

void WriteDiffText(const TableDiff& diff, std::ostream& out);
void WriteDiffJson(const TableDiff& diff, std::ostream& out);

} // namespace sim::tables
