// What a boot did, gathered once from the board, the variable store's answers and the text the
// driver printed, so the text summary and the JSON one tell the same facts.
#pragma once

#include "model/board/Boot.h"
#include "tool/cli/Options.h"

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
};

struct VariableReadFact {
  std::string name;
  uint64_t sizeGiven;
  uint64_t sizeReturned;
  EFI_STATUS status;
};

struct BootFacts {
  std::vector<VariableReadFact> reads; // every GetVariable call, in order
  std::optional<std::string> variable; // the one the option byte came from
  uint64_t variableSize = 0;           // the size the store gave for it
  std::string variableRead;            // how the read ended: whole, short, or the failure
  std::string layout;                  // built (by the tool), raw or efivarfs
  std::optional<std::string> file;     // the file it came from
  std::optional<uint32_t> attributes;  // an efivarfs file's own
  std::optional<uint8_t> pnpSetting;
  uint8_t revision = 0;      // what the LPC bridge answers on this board
  bool revisionRead = false; // the option asked the driver to read it
  int stepping = 0;
  std::string steppingName;
  std::string table; // A0/A1, Bx, none, or unknown when the text is lost
  std::string reason;
  size_t recordsProgrammed = 0;
  // None when no console text survived to say what read back.
  std::optional<std::vector<FieldMismatch>> mismatches;
  uint64_t mailboxAccesses = 0;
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
  std::string uartDeadDetail;
  std::string usbDeadDetail;
  bool trapped = false;
  EFI_STATUS status = 0;
  std::vector<std::string> hints; // what the input probably meant
};

BootFacts GatherFacts(const Options& options, const BootResult& result);

// The name of a stepping code.
const char* SteppingName(int stepping);

// "Success", "Not Found", ... for the statuses the variable store gives; else hexadecimal.
std::string StatusName(EFI_STATUS status);

} // namespace sim::tool
