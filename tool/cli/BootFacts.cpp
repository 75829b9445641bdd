#include "tool/cli/BootFacts.h"

#include "src/Driver/SocStepping.h"
#include "tool/check/LogLine.h"
#include "tool/tables/Tables.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace sim::tool {

namespace {

constexpr double MsPerSecond = 1e3;
constexpr double NsPerMs = 1e6;
constexpr double UartClockBaud = 115200.0;

// A message ends with the one empty packet its write sends last.
size_t Messages(const std::vector<UsbPacket>& packets) {
  // Packets of 8, 8, 3 and 0 bytes therefore count as one message; data packets with no empty
  // packet after them add nothing.
  size_t count = 0;
  for (const UsbPacket& packet : packets) {
    count += packet.bytes.empty() ? 1 : 0;
  }
  return count;
}

// Judged by the last answer alone: a device that refused at first and later acknowledged is alive,
// and one that never answered is not called dead. Nyet counts as alive because in USB it still
// means that the data was accepted.
bool UsbDead(const BootResult& result) {
  return result.usbLastAnswer && *result.usbLastAnswer != UsbAnswer::Ack &&
         *result.usbLastAnswer != UsbAnswer::Nyet;
}

using sim::tables::TableId;

std::string_view Label(TableId id) {
  return sim::tables::GetTable(id).label;
}

// What the driver's text says, read line by line with the log checker's parser.
struct ConsoleFacts {
  std::string table = "none"; // the first banner's
  size_t records = 0;         // record lines, a line cut short by a dying console among them
  std::vector<FieldMismatch> mismatches; // from the lines that parse
};

ConsoleFacts ReadConsole(std::string_view console) {
  ConsoleFacts facts;
  bool bannerSeen = false;
  for (size_t start = 0; start < console.size();) {
    size_t end = console.find('\n', start);
    end = end == std::string_view::npos ? console.size() : end;
    const check::LogLine line = check::ClassifyLine(console.substr(start, end - start));
    start = end + 1;
    if (line.kind == check::LineKind::Banner && !bannerSeen) {
      bannerSeen = true;
      facts.table = Label(*line.banner);
    }
    if (line.kind != check::LineKind::Record && line.kind != check::LineKind::Malformed) {
      continue;
    }
    const size_t record = ++facts.records; // numbered from 1, as check and table do
    if (line.kind == check::LineKind::Malformed) {
      continue; // a line cut short or garbled says nothing of its field
    }
    // The written field is the value within the field's width; more bits spill beyond it.
    const sim::tables::Record& entry = line.record.entry;
    const unsigned width = entry.HighBit >= entry.LowBit ? entry.HighBit - entry.LowBit + 1 : 0;
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    if ((entry.Value & mask) != line.record.result) {
      facts.mismatches.push_back({record, entry.Port, entry.Offset, entry.HighBit, entry.LowBit,
                                  entry.Value & mask, line.record.result});
    }
  }
  return facts;
}

// The pointer refers into `board`, so it lasts no longer than the board does; a name other than
// these two gives null, which the caller has to check.
const VariableSetup* SetupOf(const BoardConfig& board, const std::u16string& name) {
  if (name == u"Setup") {
    return &board.setup;
  }
  if (name == u"SetupRecovery") {
    return &board.recovery;
  }
  return nullptr;
}

std::string Narrow(const std::u16string& name) {
  return std::string(name.begin(), name.end()); // the two names are ASCII
}

// The driver's buffer replayed: each successful read lays its bytes over the same buffer.
void ReplayVariables(const Options& options, const BootResult& result, BootFacts& facts) {
  std::vector<uint8_t> buffer(SetupVariableSize, 0);
  bool lastRead = false;
  for (const VariableCall& call : result.variableCalls) {
    facts.reads.push_back({Narrow(call.name), call.sizeGiven, call.sizeReturned, call.status});
    const VariableSetup* setup = SetupOf(options.board, call.name);
    const VariableSource& source =
        call.name == u"Setup" ? options.setupSource : options.recoverySource;
    if (call.status == EfiBufferTooSmall && call.sizeReturned == SetupVariableSize + 4 &&
        source.file && source.layout == VariableLayout::Raw) {
      facts.hints.push_back(Narrow(call.name) + " is 4 bytes over " +
                            std::to_string(SetupVariableSize) + ": a copy from efivarfs? " +
                            (call.name == u"Setup" ? "--setup-layout" : "--recovery-layout") +
                            " efivarfs reads that layout");
    }
    lastRead = !EfiIsError(call.status) && setup != nullptr;
    if (!lastRead) {
      continue;
    }
    const std::vector<uint8_t> data = VariableData(*setup);
    std::copy(data.begin(),
              data.begin() + static_cast<ptrdiff_t>(std::min<size_t>(data.size(), buffer.size())),
              buffer.begin());
    facts.variable = Narrow(call.name);
    facts.variableSize = call.sizeReturned;
    facts.variableRead = call.sizeReturned == SetupVariableSize
                             ? "whole"
                             : "short (" + std::to_string(call.sizeReturned) + " of " +
                                   std::to_string(SetupVariableSize) + " bytes)";
    facts.file = source.file;
    facts.layout = !source.file                                ? "built"
                   : source.layout == VariableLayout::Efivarfs ? "efivarfs"
                                                               : "raw";
    facts.attributes = source.layout == VariableLayout::Efivarfs
                           ? std::optional<uint32_t>(setup->attributes)
                           : std::nullopt;
  }
  if (lastRead) {
    facts.pnpSetting = buffer[PnpSettingOffset];
  } else if (!facts.reads.empty()) {
    facts.variableRead = "failed: " + StatusName(facts.reads.back().status);
  }
}

void Decide(BootFacts& facts) {
  facts.stepping = SocSteppingOf(facts.revision);
  facts.steppingName = SteppingName(facts.stepping);
  if (!facts.pnpSetting) {
    facts.reason = "no configuration variable could be read";
    return;
  }
  const std::string pnp = "PnpSetting " + std::to_string(*facts.pnpSetting);
  switch (*facts.pnpSetting) {
  case PnpAutomatic:
    facts.revisionRead = true;
    facts.reason = pnp + " selects by stepping; stepping " + std::to_string(facts.stepping) +
                   " takes the " +
                   std::string(Label(facts.stepping <= 1 ? TableId::A0A1 : TableId::Bx)) + " table";
    break;
  case PnpA0A1:
    facts.reason = pnp + " forces the " + std::string(Label(TableId::A0A1)) + " table";
    break;
  case PnpBx:
    facts.reason = pnp + " forces the " + std::string(Label(TableId::Bx)) + " table";
    break;
  default:
    facts.reason = pnp + " disables the configuration";
    break;
  }
}

} // namespace

const char* SteppingName(int stepping) {
  return stepping == 0 ? "A0" : stepping == 1 ? "A1" : "Bx";
}

std::string StatusName(EFI_STATUS status) {
  switch (status) {
  case EfiSuccess:
    return "Success";
  case EfiBufferTooSmall:
    return "Buffer Too Small";
  case EfiNotFound:
    return "Not Found";
  case EfiErrorBit | 2:
    return "Invalid Parameter";
  case EfiErrorBit | 3:
    return "Unsupported";
  default:
    break;
  }
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIX64, static_cast<uint64_t>(status));
  return text;
}

BootFacts GatherFacts(const Options& options, const BootResult& result) {
  BootFacts facts;
  ReplayVariables(options, result, facts);
  // On q35 nothing decodes the SoC's configuration window but a window of zeros.
  facts.revision = options.board.kind == BoardKind::Q35 ? 0 : options.board.revision;
  Decide(facts);

  // The driver's text from whichever output kept it: a dead UART leaves it to the debug port.
  const std::string& console = result.usb.size() > result.uart.size() ? result.usb : result.uart;
  const bool usbDead = UsbDead(result);
  const bool uartDead = result.uartPollsSinceLastByte != 0;
  // Every output dead: the text is gone, but the mailbox still counts the records written.
  const bool consoleLost = uartDead && (result.usbTransactions == 0 || usbDead);
  ConsoleFacts text = ReadConsole(console);
  facts.table = consoleLost && text.table == "none" ? "unknown" : text.table;
  facts.recordsProgrammed = consoleLost ? static_cast<size_t>(result.writeCommands) : text.records;
  if (!consoleLost) {
    facts.mismatches = std::move(text.mismatches);
  }

  facts.mailboxAccesses = result.mailboxAccesses;
  facts.badCommands = result.badCommands.size();
  facts.serialBytes = result.uart.size();
  facts.serialMs = result.serialSeconds * MsPerSecond;
  facts.serialBaud = result.divisor == 0 ? 0 : UartClockBaud / result.divisor;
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
  facts.trapped = result.trapped;
  facts.status = result.status;
  return facts;
}

} // namespace sim::tool
