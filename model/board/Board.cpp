#include "model/board/Board.h"

namespace sim {

std::vector<uint8_t> VariableData(const VariableSetup& variable) {
  std::vector<uint8_t> data = variable.contents.value_or(std::vector<uint8_t>{});
  if (variable.size.has_value()) {
    data.resize(*variable.size);
  } else if (!variable.contents.has_value()) {
    data.resize(SetupRecordSize);
  }
  if (variable.pnp.has_value() && data.size() > PnpSettingByte) {
    data[PnpSettingByte] = *variable.pnp;
  }
  return data;
}

void ApplyFaults(const Faults& faults, Devices& devices) {
  for (const Fault& fault : faults) {
    switch (fault.kind) {
    case FaultKind::UartStuck:
      devices.uart.SetStuck(true);
      break;
    case FaultKind::TimerStuck:
      devices.pmTimer.SetStuck(true);
      break;
    case FaultKind::UsbNeverDone:
      devices.usbDevice.SetStandingAnswer(UsbAnswer::NeverDone);
      break;
    case FaultKind::UsbError:
      devices.usbDevice.SetStandingAnswer(UsbAnswer::Error);
      break;
    case FaultKind::UsbNak:
      devices.usbDevice.SetStandingAnswer(UsbAnswer::Nak);
      break;
    case FaultKind::UsbStall:
      devices.usbDevice.SetStandingAnswer(UsbAnswer::Stall);
      break;
    case FaultKind::UsbNakFirst:
      devices.usbDevice.SetFirstAnswers(UsbAnswer::Nak, fault.count);
      break;
    case FaultKind::UsbStallFirst:
      devices.usbDevice.SetFirstAnswers(UsbAnswer::Stall, fault.count);
      break;
    case FaultKind::UsbErrorFirst:
      devices.usbDevice.SetFirstAnswers(UsbAnswer::Error, fault.count);
      break;
    case FaultKind::UsbSlowVary:
      devices.ehci.SetTimeVaries(true);
      break;
    }
  }
}

void AttachDevices(const BoardConfig& config, Machine& machine, Devices& devices) {
  for (const RegisterValue& r : config.registers) {
    devices.sideband.Preset({r.port, r.offset}, r.value);
  }
  for (const RegisterValue& r : config.nonSticky) {
    devices.sideband.SetNonSticky({r.port, r.offset}, r.value);
  }
  // The timer's start first: a stuck timer stands at the count it had when it stopped.
  devices.pmTimer.SetStart(config.pmTimerStart);
  ApplyFaults(config.faults, devices);
  devices.uart.SetIdeal(config.idealDevices);
  machine.Attach(devices.uart);
  machine.Attach(devices.configPorts);
  if (config.kind == BoardKind::Q35) {
    machine.Attach(devices.q35Window);
    return;
  }
  devices.lpc.Poke32(LpcBridge::RevisionId, config.revision);
  devices.lpc.DecodeAcpiBlockTo(devices.pmTimer);
  devices.ehci.SetIdeal(config.idealDevices);
  devices.ehci.SetTransactionNs(config.usbTransactionNs);
  devices.ehci.SetMemoryBase(config.ehciMemoryBase);
  devices.ehci.SetDebugBlockOffset(config.usbBlockOffset);
  devices.usbHandle.SetField(EhciDebugHandle::RegBlockOffset, 2, config.usbBlockOffset);
  devices.usbHandle.SetField(EhciDebugHandle::RegBlock, 8, devices.ehci.DebugBlockAddress());
  // Where the handle's address is kept moves with the base (and with the block's data buffer).
  devices.ehci.SetRegister32(EhciController::HandleLocation, devices.usbHandle.Address());
  machine.Attach(devices.pciExpress);
  machine.Attach(devices.hostBridge);
  machine.Attach(devices.lpc);
  machine.Attach(devices.pmTimer);
  machine.Attach(devices.ehci);
  machine.Attach(devices.usbHandle);
}

void LoadVariables(const BoardConfig& config, Firmware& firmware) {
  if (config.setup.present) {
    firmware.SetVariable(u"Setup", SetupVariableGuid, VariableData(config.setup),
                         config.setup.attributes);
  }
  if (config.recovery.present) {
    firmware.SetVariable(u"SetupRecovery", SetupVariableGuid, VariableData(config.recovery),
                         config.recovery.attributes);
  }
}

} // namespace sim
