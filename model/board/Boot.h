// One boot of the driver on a fresh board: build the machine, devices and firmware, call the
// image entry (the hosted driver's, or a built image's under emulation), and hand back everything
// a test or the tool looks at afterwards.
#pragma once

#include "model/board/Board.h"
#include "model/devices/HostBridge.h"
#include "model/devices/MailboxLog.h"
#include "model/devices/Sideband.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/machine/Machine.h"
#include "model/machine/ModelFaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct BootResult {
  EFI_STATUS status = EfiSuccess;
  bool trapped = false; // stopped at the breakpoint trap; status then means nothing
  std::string uart;     // every byte the UART transmitted
  // Line-status polls after the last byte: not zero when the driver gave up on the UART.
  uint64_t uartPollsSinceLastByte = 0;
  uint64_t uartLostBytes = 0;          // written while the holding register was full
  std::vector<UsbPacket> usbPackets;   // what the debug device accepted, in order
  std::string usb;                     // their data bytes
  std::vector<UsbPacket> usbDiscarded; // repeats of a data toggle, acknowledged and dropped
  uint64_t usbTransactions = 0;
  std::optional<UsbAnswer> usbLastAnswer;
  uint64_t usbHandleRegBlock = 0; // the handle record's RegBlock at the end
  uint32_t acpiBase = 0;          // the LPC bridge's ACPI base register at the end
  uint64_t timerReads = 0;        // of the PM timer's port
  std::vector<Access> trace;
  uint64_t accesses = 0;
  uint64_t mailboxAccesses = 0; // reaching the mailbox's registers, answered or not
  uint64_t readCommands = 0;
  uint64_t writeCommands = 0;
  std::vector<BadCommand> badCommands;
  MailboxLog mailboxCommands; // every command issued, in order, as the bus saw it
  // Each read of the LPC bridge's revision ID, with what answered it (zero where none is).
  std::vector<uint8_t> revisionAnswers;
  SidebandValues registers; // the final sideband register file
  SidebandKeys touched;
  std::vector<VariableCall> variableCalls;
  uint8_t lineControl = 0;
  uint16_t divisor = 0;
  double serialBaud = 0; // the rate the programmed divisor gives
  double serialBitsPerByte = 0;
  double serialSeconds = 0;
  uint64_t timeNs = 0;
  // How close the driver's waits came to their bounds: the most line-status reads for one byte,
  // control reads while one debug-port transaction ran, and equal PM timer readings in a row.
  uint64_t uartMostPollsForAByte = 0;
  uint64_t usbMostReadsBeforeDone = 0;
  uint64_t timerMostEqualReadings = 0;
  // Driver faults the device models saw; none in a healthy boot.
  std::vector<ModelFault> modelFaults;
  // Why the run ended before the image returned (an emulated image that hung or went astray);
  // empty when it returned or trapped.
  std::string stopped;

  unsigned VariableCallsFor(const std::u16string& name) const;
};

// What runs on the board: the hosted driver, or a built image under emulation.
class BootEntry {
public:
  virtual ~BootEntry() = default;
  // Runs the image entry on the machine to its return and gives its status; throws
  // BreakpointTrap at the trap. A run that ends before the image returns says why in `stopped`.
  // Driver faults the entry sees go to `faults`.
  virtual EFI_STATUS Run(Machine& machine, Firmware& firmware, ModelFaults& faults,
                         std::string& stopped) = 0;
};

// With a sink, the trace (wanted or not by the config) streams to it and the result holds none.
// No entry: the hosted driver's.
BootResult Boot(const BoardConfig& config, TraceSink* sink = nullptr, BootEntry* entry = nullptr);

} // namespace sim
