// The driver's two register-settings tables as the tools see them: a name, the records in order,
// and what a record implies on the bus (its field mask, the mailbox opcodes of its port).
#pragma once

#include "Driver/PwrPerfTables.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sim::tables {

enum class TableId { A0A1, Bx };
constexpr TableId AllTables[] = {TableId::A0A1, TableId::Bx};

struct Table {
  TableId id;
  std::string_view name; // as the tools' options spell it
  std::span<const PwrPerfRegisterEntry> records;
};

const Table& GetTable(TableId id);
// "A0A1" or "Bx", in any letter case.
std::optional<TableId> ParseTableName(std::string_view name);

uint32_t FieldMask(const PwrPerfRegisterEntry& record);
uint8_t ReadOpcode(uint8_t port);
uint8_t WriteOpcode(uint8_t port);

bool SameRecord(const PwrPerfRegisterEntry& a, const PwrPerfRegisterEntry& b);
bool SameRegister(const PwrPerfRegisterEntry& a, const PwrPerfRegisterEntry& b);

// One register of a table: its records are first .. first + count - 1 (indices from 0).
struct Register {
  uint8_t port;
  uint32_t offset;
  size_t first;
  size_t count;
};

// The table's registers in table order; a register's records stand together.
std::vector<Register> Registers(const Table& table);

} // namespace sim::tables
