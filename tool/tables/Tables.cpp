#include "tool/tables/Tables.h"

#include "src/Driver/MsgBus.h"
#include "src/Driver/PwrPerfProgram.h"
#include "src/Driver/PwrPerfTables.h"

#include <cctype>

namespace sim::tables {

namespace {

std::vector<Record> Copy(const PwrPerfRegisterEntry* records, uint32_t count) {
  std::vector<Record> copy;
  for (uint32_t i = 0; i < count; ++i) {
    const PwrPerfRegisterEntry& r = records[i];
    copy.push_back({r.Port, r.Offset, r.HighBit, r.LowBit, r.Value});
  }
  return copy;
}

const std::vector<Record> A0A1Records = Copy(PwrPerfTableA0A1, PwrPerfTableA0A1Count);
const std::vector<Record> BxRecords = Copy(PwrPerfTableBx, PwrPerfTableBxCount);

const Table TableList[] = {
    {TableId::A0A1, "A0/A1", "A0A1", "A0/A1 PNP Power & Performance table", A0A1Records},
    {TableId::Bx, "Bx", "", "Bx PNP Power & Performance table", BxRecords},
};

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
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
    if (EqualIgnoringCase(name, table.name) ||
        (!table.alias.empty() && EqualIgnoringCase(name, table.alias))) {
      return table.id;
    }
  }
  return std::nullopt;
}

std::string_view TableNames() {
  return "A0/A1 (or A0A1) or Bx";
}

uint32_t FieldMask(const Record& record) {
  return PwrPerfFieldMask(record.HighBit, record.LowBit);
}

uint8_t ReadOpcode(uint8_t port) {
  return MsgBusReadOpcode(port);
}

uint8_t WriteOpcode(uint8_t port) {
  return MsgBusWriteOpcode(port);
}

bool SameRecord(const Record& a, const Record& b) {
  return SameRegister(a, b) && a.HighBit == b.HighBit && a.LowBit == b.LowBit && a.Value == b.Value;
}

bool SameField(const Record& a, const Record& b) {
  return SameRegister(a, b) && a.HighBit == b.HighBit && a.LowBit == b.LowBit;
}

bool SameRegister(const Record& a, const Record& b) {
  return a.Port == b.Port && a.Offset == b.Offset;
}

std::vector<Register> Registers(const Table& table) {
  std::vector<Register> registers;
  for (size_t i = 0; i < table.records.size(); ++i) {
    const Record& record = table.records[i];
    // Only the latest group is compared, so a register that came back after another would get a
    // second entry. Records on registers X, X, Y give first 0, count 2, then first 2, count 1.
    if (registers.empty() || !SameRegister(table.records[registers.back().first], record)) {
      registers.push_back({record.Port, record.Offset, i, 0});
    }
    registers.back().count++;
  }
  return registers;
}

} // namespace sim::tables
