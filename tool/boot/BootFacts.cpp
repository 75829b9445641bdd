#include "tool/boot/BootFacts.h"

#include "model/machine/Printable.h"
#include "src/Driver/SetupVariable.h"
#include "src/Driver/SocStepping.h"
#include "src/Library/Base/StatusName.h"
#include "tool/flags/FaultRows.h"
#include "tool/tables/Tables.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace sim::tool {

namespace {

constexpr double MsPerSecond = 1e3;
constexpr double NsPerMs = 1e6;

// A message ends with the one empty packet its write sends last.
size_t Messages(const std::vector<UsbPacket>& packets) {
  size_t count = 0;
  for (const UsbPacket& packet : packets) {
    count += packet.bytes.empty() ? 1 : 0;
  }
  return count;
}

bool UsbDead(const BootResult& result) {
  return result.usbLastAnswer && *result.usbLastAnswer != UsbAnswer::Ack &&
         *result.usbLastAnswer != UsbAnswer::Nyet;
}

using sim::tables::AllTables;
using sim::tables::GetTable;
using sim::tables::Table;

const VariableSetup* SetupOf(const BoardConfig& board, const std::u16string& name) {
  if (name == u"Setup") {
    return &board.setup;
  }
  if (name == u"SetupRecovery") {
    return &board.recovery;
  }
  return nullptr;
}

// The name a read asked for: an image under emulation may pass any, so it is printed escaped.
std::string Narrow(const std::u16string& name) {
  return Printable(name);
}

// The reads as the store answered them, and the driver's buffer as their data left it (the
// driver clears it first, and each read that succeeds lays its bytes over it).
void ReadVariables(const BootOptions& options, const BootResult& result, BootFacts& facts) {
  std::vector<uint8_t> buffer(SetupVariableSize, 0);
  for (const VariableCall& call : result.variableCalls) {
    facts.reads.push_back({Narrow(call.name), call.sizeGiven, call.sizeReturned, call.status});
    const flags::VariableSource& source =
        call.name == u"Setup" ? options.setupSource : options.recoverySource;
    if (EfiIsError(call.status)) {
      continue;
    }
    std::copy_n(call.data.begin(), std::min<size_t>(call.data.size(), buffer.size()),
                buffer.begin());
    if (call.data.size() > PnpSettingOffset) {
      facts.pnpFrom = Narrow(call.name);
    }
    facts.variable = Narrow(call.name);
    facts.variableCall = facts.reads.size() - 1;
    facts.variableSize = call.sizeReturned;
    facts.variableRead = call.sizeReturned == SetupVariableSize
                             ? "whole"
                             : "short (" + std::to_string(call.sizeReturned) + " of " +
                                   std::to_string(SetupVariableSize) + " bytes)";
    facts.file = source.file;
    facts.layout = source.file ? files::VariableLayoutName(source.layout) : "built";
    const VariableSetup* setup = SetupOf(options.board, call.name);
    facts.attributes = setup != nullptr && source.layout == files::VariableLayout::Efivarfs
                           ? std::optional<uint32_t>(setup->attributes)
                           : std::nullopt;
  }
  if (facts.reads.empty()) {
    return;
  }
  const bool lastFailed = EfiIsError(facts.reads.back().status);
  if (!facts.variable) {
    facts.variableRead = "failed: " + StatusName(facts.reads.back().status);
  }
  // The assertion after a failed read stops the driver before it looks at the byte; a build
  // without assertions goes on with whatever the buffer holds.
  if (!(lastFailed && result.trapped)) {
    facts.pnpSetting = buffer[PnpSettingOffset];
  }
}

// Why the driver went the way it did, in the option's and the stepping's words.
void Explain(BootFacts& facts) {
  facts.stepping = SocSteppingOf(facts.revision);
  facts.steppingName = SteppingName(facts.stepping);
  if (!facts.pnpSetting) {
    facts.reason = "no configuration variable could be read";
    return;
  }
  std::string pnp = "PnpSetting " + std::to_string(*facts.pnpSetting);
  if (!facts.pnpFrom) {
    pnp += " (byte 818 of the driver's cleared buffer: " +
           (facts.variable ? *facts.variable + "'s data ends before it)"
                           : std::string("no variable could be read)"));
  }
  const auto label = [](tables::TableId id) { return std::string(GetTable(id).name); };
  switch (*facts.pnpSetting) {
  case PnpSettingAuto:
    facts.reason = pnp + " selects by stepping; stepping " + std::to_string(facts.stepping) +
                   " takes the " +
                   label(SocSteppingTakesA0A1Table(facts.stepping) ? tables::TableId::A0A1
                                                                   : tables::TableId::Bx) +
                   " table";
    break;
  case PnpSettingA0A1:
    facts.reason = pnp + " forces the " + label(tables::TableId::A0A1) + " table";
    break;
  case PnpSettingBx:
    facts.reason = pnp + " forces the " + label(tables::TableId::Bx) + " table";
    break;
  default:
    facts.reason = pnp + " disables the configuration";
    break;
  }
}

// A record's three commands: read, write, read-back.
constexpr size_t CommandsPerRecord = 3;

uint32_t FieldOf(uint32_t value, const tables::Record& record) {
  return (value & tables::FieldMask(record)) >> record.LowBit;
}

// The table whose records the mailbox commands walked: each record's three commands on its
// register, its value in the field written. Null when they walk neither.
const Table* WalkedTable(const MailboxLog& commands) {
  for (tables::TableId id : AllTables) {
    const Table& table = GetTable(id);
    if (commands.size() != table.records.size() * CommandsPerRecord) {
      continue;
    }
    bool walked = true;
    for (size_t record = 0; record < table.records.size() && walked; ++record) {
      const tables::Record& entry = table.records[record];
      for (size_t step = 0; step < CommandsPerRecord && walked; ++step) {
        const MailboxCommandSeen& seen = commands[record * CommandsPerRecord + step];
        const MailboxCommand command = DecodeMailboxCommand(seen.control, seen.addressExtension);
        walked = command.key.port == entry.Port && command.key.offset == entry.Offset;
      }
      const MailboxCommandSeen& write = commands[record * CommandsPerRecord + 1];
      walked =
          walked && FieldOf(write.carried, entry) == FieldOf(entry.Value << entry.LowBit, entry);
    }
    if (walked) {
      return &table;
    }
  }
  return nullptr;
}

// What the mailbox saw of the pass: the table walked, the records, the fields that read back
// other than written.
void ReadMailbox(const BootResult& result, BootFacts& facts) {
  const MailboxLog& commands = result.mailboxCommands;
  facts.mailboxAccesses = result.mailboxAccesses;
  facts.mailboxCommands = commands.size();
  facts.mailboxAnswered = static_cast<size_t>(
      std::count_if(commands.begin(), commands.end(),
                    [](const MailboxCommandSeen& seen) { return seen.answered; }));
  facts.badCommands = result.badCommands.size();
  facts.recordsProgrammed = commands.size() / CommandsPerRecord;
  if (commands.empty()) {
    facts.table = "none";
    facts.mismatches.emplace(); // no field programmed, so none differs
    return;
  }
  const Table* table = WalkedTable(commands);
  if (table == nullptr) {
    facts.table = "unknown";
    return;
  }
  facts.table = table->name;
  std::vector<FieldMismatch> mismatches;
  for (size_t record = 0; record < table->records.size(); ++record) {
    const tables::Record& entry = table->records[record];
    const uint32_t written = FieldOf(commands[record * CommandsPerRecord + 1].carried, entry);
    const uint32_t result = FieldOf(commands[record * CommandsPerRecord + 2].loaded, entry);
    if (written != result) {
      // Numbered from 1, as check and table number a table's records.
      mismatches.push_back(
          {record + 1, entry.Port, entry.Offset, entry.HighBit, entry.LowBit, written, result});
    }
  }
  facts.mismatches = std::move(mismatches);
}

} // namespace

const char* SteppingName(int stepping) {
  return stepping == SocSteppingA0 ? "A0" : stepping == SocSteppingA1 ? "A1" : "Bx";
}

std::string StatusName(EFI_STATUS status) {
  if (const char* name = ::StatusName(status)) {
    return name;
  }
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIX64, static_cast<uint64_t>(status));
  return text;
}

BootFacts GatherFacts(const BootOptions& options, const BootResult& result) {
  BootFacts facts;
  ReadVariables(options, result, facts);
  facts.revisionRead = !result.revisionAnswers.empty();
  if (facts.revisionRead) {
    facts.revision = result.revisionAnswers.back();
  } else {
    // Not read: what the board would have answered. On q35 nothing answers but zeros.
    facts.revision = options.board.kind == BoardKind::Q35 ? 0 : options.board.revision;
  }
  Explain(facts);
  ReadMailbox(result, facts);

  const bool usbDead = UsbDead(result);
  const bool uartDead = result.uartPollsSinceLastByte != 0;
  facts.consoleDead = uartDead && (result.usbTransactions == 0 || usbDead);
  facts.serialBytes = result.uart.size();
  facts.serialMs = result.serialSeconds * MsPerSecond;
  facts.serialBaud = result.serialBaud;
  facts.serialBitsPerByte = result.serialBitsPerByte;
  facts.modelTimeMs = static_cast<double>(result.timeNs) / NsPerMs;
  facts.accesses = result.accesses;
  facts.usbBytes = result.usb.size();
  facts.usbPackets = result.usbPackets.size();
  facts.usbMessages = Messages(result.usbPackets);
  facts.usbTransactions = result.usbTransactions;
  facts.uartLostBytes = result.uartLostBytes;
  facts.usbDiscarded = result.usbDiscarded.size();
  facts.modelFaults = result.modelFaults;
  if (uartDead) {
    facts.deadOutputs.push_back("uart");
    facts.uartDeadDetail = std::to_string(result.uartPollsSinceLastByte) + " line-status polls";
  }
  if (usbDead) {
    facts.deadOutputs.push_back("usb");
    facts.usbDeadDetail = AnswerName(*result.usbLastAnswer);
  }
  facts.idleFaults = flags::IdleFaults(options.board.faults, result);
  facts.trapped = result.trapped;
  facts.status = result.status;
  return facts;
}

} // namespace sim::tool
