#include "tool/boot/MailboxComments.h"

#include "model/board/Board.h"
#include "model/devices/HostBridge.h"
#include "tool/tables/Tables.h"

#include <cstdio>

namespace sim::tool {

namespace {

constexpr uint64_t MsgCtrlAddress = PciExpressBase + HostBridge::MsgCtrl;
constexpr uint64_t MsgAddrExtAddress = PciExpressBase + HostBridge::MsgAddrExt;
constexpr unsigned CommandsPerRecord = 3; // read, write, read back
constexpr const char* Steps[CommandsPerRecord] = {"read", "write", "read-back"};

using tables::AllTables;
using tables::GetTable;
using tables::Table;
constexpr size_t SerialTailMax = 64;

bool Matches(const Table& table, uint64_t record, SidebandKey key) {
  return record < table.records.size() && table.records[record].Port == key.port &&
         table.records[record].Offset == key.offset;
}

} // namespace

void MailboxComments::Heard(char byte) {
  serialTail_ += byte;
  if (serialTail_.size() > SerialTailMax) {
    serialTail_.erase(0, serialTail_.size() - SerialTailMax);
  }
  for (size_t t = 0; t < std::size(AllTables); ++t) {
    if (serialTail_.ends_with(GetTable(AllTables[t]).banner)) {
      for (size_t other = 0; other < std::size(AllTables); ++other) {
        candidate_[other] = other == t;
      }
    }
  }
}

std::string MailboxComments::For(const Access& access) {
  if (access.kind == Access::Kind::Write && access.space == Space::Io &&
      access.address == SerialBase && access.width == 1) {
    Heard(static_cast<char>(access.value));
    return {};
  }
  if (access.kind != Access::Kind::Write || access.space != Space::Memory || access.width != 4) {
    return {};
  }
  if (access.address == MsgAddrExtAddress) {
    extension_ = static_cast<uint32_t>(access.value);
    return {};
  }
  if (access.address != MsgCtrlAddress) {
    return {};
  }
  const MailboxCommand command =
      DecodeMailboxCommand(static_cast<uint32_t>(access.value), extension_);
  const uint64_t record = commands_ / CommandsPerRecord;
  const char* step = Steps[commands_ % CommandsPerRecord];
  ++commands_;
  const tables::Record* field = nullptr;
  std::string_view tableName; // empty: not yet known
  for (size_t t = 0; t < std::size(AllTables); ++t) {
    const Table& table = GetTable(AllTables[t]);
    candidate_[t] = candidate_[t] && Matches(table, record, command.key);
    if (!candidate_[t]) {
      continue;
    }
    const tables::Record& entry = table.records[record];
    if (field == nullptr) {
      field = &entry;
      tableName = table.name;
    } else if (field->HighBit != entry.HighBit || field->LowBit != entry.LowBit) {
      field = nullptr; // the tables part here and the commands cannot yet tell which
      break;
    } else {
      tableName = {}; // both tables alike so far
    }
  }
  char text[128];
  // Numbered from 1, as check and table number a table's records.
  int length = std::snprintf(text, sizeof text, "record %llu %s: port 0x%02X offset 0x%08X",
                             static_cast<unsigned long long>(record + 1), step, command.key.port,
                             command.key.offset);
  if (field != nullptr) {
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                            " field %u:%u", field->HighBit, field->LowBit);
    if (!tableName.empty()) {
      std::snprintf(text + length, sizeof text - static_cast<size_t>(length), " (%.*s)",
                    static_cast<int>(tableName.size()), tableName.data());
    }
  }
  return text;
}

} // namespace sim::tool
