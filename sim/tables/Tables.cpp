/*
 * Presents the driver's tables to the tools and derives what their records imply. A name leads to
 * an id through ParseTableName, the id to a table through GetTable, and Registers then groups that
 * table's records. The records are viewed in place through spans, and the opcodes come from the
 * driver's own functions.
 */
#include "Tables.h"

#include "Driver/MsgBus.h"

#include <cctype>

namespace sim::tables {

namespace {

constexpr uint32_t BitsPerRegister = 32;

// Must stay in the order of TableId, since GetTable uses the enum's value as the index.
const Table TableList[] = {
    {TableId::A0A1, "A0A1", {PwrPerfTableA0A1, PwrPerfTableA0A1Count}},
    {TableId::Bx, "Bx", {PwrPerfTableBx, PwrPerfTableBxCount}},
};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

} // namespace

const Table& GetTable(TableId id) {
  return TableList[static_cast<size_t>(id)];
}

std::optional<TableId> ParseTableName(std::string_view name) {
  for (const Table& table : TableList) {
    if (EqualIgnoringCase(name, table.name)) {
      return table.id;
    }
  }
  return std::nullopt;
}

// Built as the programming pass builds it: bit by bit from the low bit, empty when low > high.
uint32_t FieldMask(const PwrPerfRegisterEntry& record) {
  uint32_t mask = 0;
  // The second bound stops a HighBit of 32 or more from shifting past the register. LowBit 4 and
  // HighBit 7 give 0xF0.
  for (uint32_t bit = record.LowBit; bit <= record.HighBit && bit < BitsPerRegister; ++bit) {
    mask |= 1u << bit;
  }
  return mask;
}

uint8_t ReadOpcode(uint8_t port) {
  return MsgBusReadOpcode(port);
}

uint8_t WriteOpcode(uint8_t port) {
  return MsgBusWriteOpcode(port);
}

bool SameRecord(const PwrPerfRegisterEntry& a, const PwrPerfRegisterEntry& b) {
  return SameRegister(a, b) && a.HighBit == b.HighBit && a.LowBit == b.LowBit && a.Value == b.Value;
}

bool SameRegister(const PwrPerfRegisterEntry& a, const PwrPerfRegisterEntry& b) {
  return a.Port == b.Port && a.Offset == b.Offset;
}

std::vector<Register> Registers(const Table& table) {
  std::vector<Register> registers;
  for (size_t i = 0; i < table.records.size(); ++i) {
    const PwrPerfRegisterEntry& record = table.records[i];
    // Only the latest group is compared, so a register that came back after another would get a
    // second group. Records for X, X, Y give first 0, count 2 and first 2, count 1.
    if (registers.empty() || !SameRegister(table.records[registers.back().first], record)) {
      registers.push_back({record.Port, record.Offset, i, 0});
    }
    registers.back().count++;
  }
  return registers;
}

} // namespace sim::tables
