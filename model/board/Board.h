// A board: what the driver finds when it boots. BoardConfig is plain data the tool and the tests
// fill in; Devices holds one of every device and AttachDevices wires them to a machine.
#pragma once

#include "model/board/Faults.h"
#include "model/devices/AcpiPmTimer.h"
#include "model/devices/EhciController.h"
#include "model/devices/EhciDebugHandle.h"
#include "model/devices/HostBridge.h"
#include "model/devices/LpcBridge.h"
#include "model/devices/PciBus.h"
#include "model/devices/Sideband.h"
#include "model/devices/Uart16550.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/devices/ZeroWindow.h"
#include "model/firmware/Firmware.h"
#include "model/machine/AccessCost.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// The board the build is configured for: its window, UART and controller where the platform
// settings put them.
constexpr uint64_t PciExpressBase = Settings::PciExpressBase;
constexpr uint16_t SerialBase = Settings::SerialPortBase;
constexpr PciLocation EhciLocation{Settings::UsbControllerBus, Settings::UsbControllerDevice,
                                   Settings::UsbControllerFunction};
// Where the earlier boot phase left the controller's registers and the debug-port handle record.
constexpr uint32_t EhciMemoryBase = 0x90000000;
constexpr uint32_t DebugHandleAddress = 0x7E000000;

struct VariableSetup {
  bool present = true;
  // Contents given as they are (a file); otherwise `size` zero bytes.
  std::optional<std::vector<uint8_t>> contents;
  // Resizes given contents too, padding with zeros.
  std::optional<size_t> size;
  // Written at PnpSettingByte when the variable reaches that far; none keeps the contents.
  std::optional<uint8_t> pnp = PnpSelectByStepping;
  // The attributes the store keeps with it (an efivarfs file carries its own).
  uint32_t attributes = Firmware::DefaultAttributes;
};

// The bytes a variable holds as set up.
std::vector<uint8_t> VariableData(const VariableSetup& variable);

struct RegisterValue {
  uint8_t port;
  uint32_t offset;
  uint32_t value;
  bool operator==(const RegisterValue&) const = default;
};

enum class BoardKind { Default, Q35 };

struct BoardConfig {
  BoardKind kind = BoardKind::Default;
  VariableSetup setup;
  VariableSetup recovery;
  uint8_t revision = 0x05;
  std::vector<RegisterValue> registers;
  // `value` here is the mask of bits that keep their old value on a write.
  std::vector<RegisterValue> nonSticky;
  FirmwareOptions firmware;
  // Devices without time of their own: the UART's line and the debug port's bus take none.
  // For sweeps and throughput work; a healthy boot's output is the same either way.
  bool idealDevices = false;
  // Broken devices, each set on the device it breaks; at most one standing answer and one run
  // of first answers for the debug device (a later one replaces an earlier).
  Faults faults;
  // Every debug-port transaction takes this long on the bus; zero: its wire time (about 1 us).
  uint64_t usbTransactionNs = 0;
  // What each kind of access costs: legacy ports over LPC, or a faster bus.
  AccessCosts accessCosts = LpcBusCosts;
  // The PM timer's counter at power-on (24 bits).
  uint32_t pmTimerStart = 0;
  // Where the earlier boot phase left the controller's registers, and the offset from there to
  // the debug-port block that it put in the handle (the block is decoded where the 32-bit sum
  // lands).
  uint32_t ehciMemoryBase = EhciMemoryBase;
  uint16_t usbBlockOffset = EhciController::DebugPortOffset;
  bool trace = false;
  // The address map's lookup cache; off, every access is decoded afresh (the test that holds the
  // cache to its invariant boots both ways).
  bool lookupCache = true;
};

// Every device a board may have. A new device is a member here and a line in AttachDevices.
struct Devices {
  SidebandRegisters sideband;
  HostBridge hostBridge{sideband};
  LpcBridge lpc{0};
  PciExpressWindow pciExpress{PciExpressBase};
  PciConfigPorts configPorts;
  Uart16550 uart{SerialBase};
  ZeroWindow q35Window{PciExpressBase, PciExpressWindow::WindowSize};
  UsbDebugDevice usbDevice;
  EhciController ehci{usbDevice, EhciMemoryBase, EhciLocation};
  EhciDebugHandle usbHandle{DebugHandleAddress, ehci};
  AcpiPmTimer pmTimer;
};

// Sets each fault on the device it breaks.
void ApplyFaults(const Faults& faults, Devices& devices);

// Presets the devices from the config and attaches them, in decode order. On q35 nothing of the
// SoC answers: the configuration window reads zero, the port pair reaches no function, the PM
// timer's port is not decoded and there is no controller at 0/26/0.
void AttachDevices(const BoardConfig& config, Machine& machine, Devices& devices);

// Fills the variable store: "Setup" and "SetupRecovery" as the config has them.
void LoadVariables(const BoardConfig& config, Firmware& firmware);

} // namespace sim
