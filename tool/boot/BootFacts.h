// What a boot did, gathered once from what the model observed (each variable read and what it
// handed over, the revision answered, every mailbox command with its write and read-back, the
// bytes each device accepted), so the text summary and the JSON one tell the same facts. Nothing
// here is learned from the driver's console text.
#pragma once

#include "model/board/Boot.h"
#include "tool/boot/BootOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::tool {

// A field whose read-back differs from the value the record wrote.
struct FieldMismatch {
  size_t record; // its place in the table, from 1 as every tool numbers records
  uint8_t port;
  uint32_t offset;
  unsigned highBit;
  unsigned lowBit;
  uint32_t value;  // the field's written value
  uint32_t result; // what read back
  bool operator==(const FieldMismatch&) const = default;
};

struct VariableReadFact {
  std::string name;
  uint64_t sizeGiven;
  uint64_t sizeReturned;
  EFI_STATUS status;
};

struct BootFacts {
  std::vector<VariableReadFact> reads; // every GetVariable call, in order
  std::optional<std::string> variable; // the last one read, whose bytes lie over the others'
  size_t variableCall = 0;             // its read, in `reads`
  uint64_t variableSize = 0;           // the size the store gave for it
  std::string variableRead;            // how the read ended: whole, short, or the failure
  std::string layout;                  // built (by the tool), raw or efivarfs
  std::optional<std::string> file;     // the file it came from
  std::optional<uint32_t> attributes;  // an efivarfs file's own
  // The option byte the driver went by (none: it stopped before), and the variable whose data
  // held it (none: no read reached byte 818, so the driver's cleared buffer did).
  std::optional<uint8_t> pnpSetting;
  std::optional<std::string> pnpFrom;
  uint8_t revision = 0;      // what the LPC bridge answers on this board
  bool revisionRead = false; // the option asked the driver to read it
  int stepping = 0;
  std::string steppingName;
  // The table the mailbox commands walked: A0/A1, Bx, none (no command), or unknown (commands
  // that walk neither).
  std::string table;
  std::string reason;
  size_t recordsProgrammed = 0; // as the mailbox saw them: three commands a record
  // None when the commands walk neither table, so no record's field is known.
  std::optional<std::vector<FieldMismatch>> mismatches;
  uint64_t mailboxAccesses = 0;
  size_t mailboxCommands = 0; // issued
  size_t mailboxAnswered = 0; // carried out by a sideband unit
  size_t badCommands = 0;
  size_t serialBytes = 0;
  double serialMs = 0;
  double serialBaud = 0;
  double serialBitsPerByte = 0;
  double modelTimeMs = 0;
  uint64_t accesses = 0;
  size_t usbBytes = 0;
  size_t usbPackets = 0;
  size_t usbMessages = 0;
  uint64_t usbTransactions = 0;
  uint64_t uartLostBytes = 0; // written while the holding register was full
  size_t usbDiscarded = 0;    // packets that repeated a data toggle
  std::vector<ModelFault> modelFaults;
  std::vector<std::string> deadOutputs; // "uart", "usb"
  bool consoleDead = false;             // every output dead: the driver's text reached no one
  std::string uartDeadDetail;
  std::string usbDeadDetail;
  bool trapped = false;
  EFI_STATUS status = 0;
  std::vector<std::string> hints; // what the input probably meant
  // Faults that had nothing to act on in this boot: the device was never used.
  std::vector<std::string> idleFaults;
};

BootFacts GatherFacts(const BootOptions& options, const BootResult& result);

// The name of a stepping code.
const char* SteppingName(int stepping);

// The status's name as the driver's debug text prints it; else hexadecimal.
std::string StatusName(EFI_STATUS status);

} // namespace sim::tool
