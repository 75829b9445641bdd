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

void AttachDevices(const BoardConfig& config, Machine& machine, Devices& devices) {
  for (const RegisterValue& r : config.registers) {
    devices.sideband.Preset({r.port, r.offset}, r.value);
  }
  for (const RegisterValue& r : config.nonSticky) {
    devices.sideband.SetNonSticky({r.port, r.offset}, r.value);
  }
  devices.uart.SetStuck(config.uartStuck);
  devices.uart.SetIdeal(config.idealDevices);
  machine.Attach(devices.uart);
  machine.Attach(devices.configPorts);
  if (config.kind == BoardKind::Q35) {
    machine.Attach(devices.q35Window);
    return;
  }
  devices.lpc.Poke32(LpcBridge::RevisionId, config.revision);
  devices.lpc.DecodeAcpiBlockTo(devices.pmTimer);
  devices.pmTimer.SetStart(config.pmTimerStart);
  devices.pmTimer.SetStuck(config.timerStuck);
  devices.usbDevice.SetStandingAnswer(config.usbAnswer);
  if (config.usbNakFirst != 0) {
    devices.usbDevice.SetFirstAnswers(UsbAnswer::Nak, config.usbNakFirst);
  } else if (config.usbStallFirst != 0) {
    devices.usbDevice.SetFirstAnswers(UsbAnswer::Stall, config.usbStallFirst);
  } else if (config.usbErrorFirst != 0) {
    devices.usbDevice.SetFirstAnswers(UsbAnswer::Error, config.usbErrorFirst);
  }
  devices.ehci.SetIdeal(config.idealDevices);
  devices.ehci.SetTransactionNs(config.usbTransactionNs);
  devices.ehci.SetTimeVaries(config.usbTimeVaries);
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
