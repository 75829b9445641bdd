// A table given as a file in one of the forms `table` exports (text, CSV, JSON), read back:
// a vendor's table, or one exported and edited, to hold against another. Each record is checked
// as the driver's own tables are (its bits within a 32-bit register, high at or above low, its
// value within its field), the records numbered 1, 2, 3 in order, and the columns an export
// derives (mask, opcodes) held to the record they belong to.
#pragma once

#include "tool/tables/Tables.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::tables {

struct TableFile {
  std::string name; // as the file names it, then the file: "Bx (vendor.csv)"
  std::vector<Record> records;

  // A view of it for the diff; valid while this lives.
  Table View() const;
};

// The one table `text` holds (`source` names it in messages and in the table's name); none with
// `error` saying which line or field is wrong, or that it holds more than one table.
std::optional<TableFile> ParseTableFile(std::string_view text, const std::string& source,
                                        std::string& error);

} // namespace sim::tables
