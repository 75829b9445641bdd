// The driver's two register-settings tables as the tools see them: a name, the records in order,
// and what a record implies on the bus (its field mask, the mailbox opcodes of its port).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sim::tables {

// A record as the driver's tables hold it, in a plain aligned struct: the driver packs its own.
struct Record {
  uint8_t Port;
  uint32_t Offset;
  uint8_t HighBit;
  uint8_t LowBit;
  uint32_t Value;
};

enum class TableId { A0A1, Bx };
constexpr TableId AllTables[] = {TableId::A0A1, TableId::Bx};

struct Table {
  TableId id;
  std::string_view name;   // as every output of the tools, and the driver's banner, spell it
  std::string_view alias;  // another spelling the options take; empty: none
  std::string_view banner; // the line the driver prints when it selects the table
  std::span<const Record> records;
};

const Table& GetTable(TableId id);
// A table's name or alias ("A0/A1", "A0A1", "Bx"), in any letter case.
std::optional<TableId> ParseTableName(std::string_view name);
// "A0/A1 (or A0A1) or Bx": what ParseTableName takes, for help and messages.
std::string_view TableNames();

uint32_t FieldMask(const Record& record);
uint8_t ReadOpcode(uint8_t port);
uint8_t WriteOpcode(uint8_t port);

bool SameRecord(const Record& a, const Record& b);
// The same bits of the same register, whatever value each writes.
bool SameField(const Record& a, const Record& b);
bool SameRegister(const Record& a, const Record& b);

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
