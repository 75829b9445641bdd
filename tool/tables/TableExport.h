// Every record of a table with what it does on the bus, as text, CSV or JSON.
#pragma once

#include "tool/tables/Tables.h"

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace sim::tables {

enum class TableFormat { Text, Csv, Json };

std::optional<TableFormat> ParseTableFormat(std::string_view name);

// The tables in the order given. CSV and JSON name the table on each record or object, so one
// output can hold both.
void WriteTables(std::span<const TableId> ids, TableFormat format, std::ostream& out);

} // namespace sim::tables
