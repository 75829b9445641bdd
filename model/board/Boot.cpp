#include "model/board/Boot.h"

#include "model/firmware/Firmware.h"

#include <memory>

namespace sim {

// Compares the name alone, case included; a name with no calls gives 0.
unsigned BootResult::VariableCallsFor(const std::u16string& name) const {
  unsigned count = 0;
  for (const VariableCall& call : variableCalls) {
    count += call.name == name ? 1 : 0;
  }
  return count;
}

namespace {

class HostedEntry : public BootEntry {
public:
  // Leaves the fault list and the stop reason untouched, so both stay empty for a hosted run.
  EFI_STATUS Run(Machine&, Firmware& firmware, ModelFaults&, std::string&) override {
    return KorrinImageEntry(firmware.ImageHandle(), firmware.SystemTable());
  }
};

} // namespace

BootResult Boot(const BoardConfig& config, TraceSink* sink, BootEntry* entry) {
  Machine machine;
  machine.SetCosts(config.accessCosts);
  machine.Map().SetCaching(config.lookupCache);
  machine.SetTracing(config.trace || sink != nullptr);
  machine.SetTraceSink(sink);
  auto devices = std::make_unique<Devices>();
  AttachDevices(config, machine, *devices);
  Firmware firmware(config.firmware);
  LoadVariables(config, firmware);

  BootResult result;
  HostedEntry hosted;
  ModelFaults entryFaults;
  try {
    result.status = (entry != nullptr ? *entry : static_cast<BootEntry&>(hosted))
                        .Run(machine, firmware, entryFaults, result.stopped);
  } catch (const BreakpointTrap&) {
    result.trapped = true;
  }

  const Uart16550& uart = devices->uart;
  result.uart = uart.Transmitted();
  result.uartPollsSinceLastByte = uart.PollsSinceLastByte();
  result.uartLostBytes = uart.LostBytes();
  result.usbPackets = devices->usbDevice.Accepted();
  result.usb = AcceptedBytes(devices->usbDevice);
  result.usbDiscarded = devices->usbDevice.Discarded();
  result.usbTransactions = devices->usbDevice.Transactions();
  result.usbLastAnswer = devices->usbDevice.LastAnswer();
  result.usbHandleRegBlock = devices->usbHandle.Field(EhciDebugHandle::RegBlock, 8);
  result.acpiBase = devices->lpc.AcpiBaseRegister();
  result.timerReads = devices->pmTimer.Reads();
  result.trace = machine.TakeTrace();
  result.accesses = machine.AccessCount();
  if (config.kind == BoardKind::Q35) {
    result.mailboxAccesses = devices->q35Window.MailboxAccesses();
    result.mailboxCommands = devices->q35Window.Commands();
    result.revisionAnswers = devices->q35Window.RevisionAnswers();
  } else {
    result.mailboxAccesses = devices->hostBridge.MailboxAccesses();
    result.mailboxCommands = devices->hostBridge.Commands();
    result.revisionAnswers = devices->lpc.RevisionAnswers();
  }
  result.readCommands = devices->hostBridge.ReadCommands();
  result.writeCommands = devices->hostBridge.WriteCommands();
  result.badCommands = devices->hostBridge.BadCommands();
  result.registers = devices->sideband.TakeValues();
  result.touched = devices->sideband.TakeTouched();
  result.variableCalls = firmware.VariableCalls();
  result.lineControl = uart.LineControl();
  result.divisor = uart.Divisor();
  result.serialBaud = uart.BaudRate();
  result.serialBitsPerByte = uart.BitsPerFrame();
  result.serialSeconds = uart.TransmitSeconds();
  result.timeNs = machine.NowNs();
  result.uartMostPollsForAByte = uart.MostPollsForAByte();
  result.usbMostReadsBeforeDone = devices->ehci.MostReadsBeforeDone();
  result.timerMostEqualReadings = devices->pmTimer.MostEqualReadings();
  result.modelFaults = devices->ehci.Faults();
  for (const ModelFault& fault : devices->hostBridge.Faults()) {
    result.modelFaults.push_back(fault);
  }
  for (const ModelFault& fault : entryFaults.List()) {
    result.modelFaults.push_back(fault);
  }
  return result;
}

} // namespace sim
