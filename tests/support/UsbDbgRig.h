// A machine with the pieces the debug-port output and the timer delay talk to: PCI configuration
// through 0xCF8/0xCFC and the memory window, the LPC bridge, the PM timer, the UART, and the EHCI
// controller with its handle record and a scripted debug device. Shared by the unit tests and by
// the tests of the USB-enabled build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/devices/AcpiPmTimer.h"
#include "model/devices/EhciController.h"
#include "model/devices/EhciDebugHandle.h"
#include "model/devices/LpcBridge.h"
#include "model/devices/PciBus.h"
#include "model/devices/Uart16550.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

namespace rig {

constexpr uint32_t kBar = 0x90000000;
constexpr uint32_t kHandle = 0x7E000000;
constexpr uint32_t kBlock = kBar + sim::EhciController::DebugPortOffset;
constexpr uint32_t kControl = kBlock + sim::EhciController::ControlStatus;
// The ACPI block decoded at the build's base, as after start-up.
constexpr uint32_t kAcpiBaseEnabled = Settings::AcpiIoBase | sim::LpcBridge::AcpiDecodeEnable;

struct Board {
  sim::Machine machine;
  sim::PciConfigPorts cf8;
  sim::PciExpressWindow ecam{Settings::PciExpressBase};
  sim::LpcBridge lpc{0x0E};
  sim::AcpiPmTimer timer;
  sim::Uart16550 uart{Settings::SerialPortBase};
  sim::UsbDebugDevice device;
  sim::EhciController ehci{device, kBar, {0, 26, 0}};
  sim::EhciDebugHandle handle{kHandle, ehci};

  // Ideal devices take no time: a trace then shows the driver's accesses without the polls the
  // UART's line and the debug port's bus add.
  explicit Board(bool ideal = false) {
    uart.SetIdeal(ideal);
    ehci.SetIdeal(ideal);
    lpc.Poke32(sim::LpcBridge::AcpiBase, kAcpiBaseEnabled);
    lpc.DecodeAcpiBlockTo(timer);
    machine.Attach(cf8);
    machine.Attach(ecam);
    machine.Attach(lpc);
    machine.Attach(timer);
    machine.Attach(uart);
    machine.Attach(ehci);
    machine.Attach(handle);
  }

  // The data toggle the next packet carries, as the earlier boot phase leaves the handle and
  // the device in step.
  void SetToggle(uint8_t toggle) {
    handle.SetByte(sim::EhciDebugHandle::OutToggle, toggle);
    device.SetExpectedToggle(toggle);
  }

  void StartTrace() {
    machine.ClearTrace();
    machine.SetTracing(true);
  }

  // Every access, with the register's name where the model gives one: "io r32 ACPI.PM_TMR ...".
  std::vector<std::string> Lines() const { return sim::FormatNamedTrace(machine.Trace()); }

  // The trace with every 0xCF8/0xCFC transaction folded into one line such as
  // "cfg 00:1A.0 r16 0x04 0x0002": the address latch, its save and restore, and the interrupt
  // flag around them belong to the PCI access routine, not to the code under test. The other
  // accesses show the register's name where the model gives one: "mem w8 DBGP.TOKEN_PID 0xE1".
  std::vector<std::string> Condensed() const {
    std::vector<std::string> lines;
    enum { Idle, Open, Closing } state = Idle;
    uint32_t latch = 0;
    for (const sim::Access& access : machine.Trace()) {
      const bool io = access.kind != sim::Access::Kind::Cpu && access.space == sim::Space::Io;
      if (access.kind == sim::Access::Kind::Cpu &&
          (access.cpu == "pushf" || access.cpu == "cli" || access.cpu == "sti")) {
        continue;
      }
      if (io && access.address == sim::PciConfigPorts::AddressPort) {
        if (access.kind == sim::Access::Kind::Write) {
          if (state == Idle) {
            latch = static_cast<uint32_t>(access.value);
            state = Open;
          } else {
            state = Idle;
          }
        }
        continue;
      }
      if (io && state == Open && access.address >= sim::PciConfigPorts::DataPort &&
          access.address < sim::PciConfigPorts::DataPort + 4u) {
        char line[64];
        std::snprintf(line, sizeof line, "cfg %02X:%02X.%X %c%u 0x%02X 0x%0*llX",
                      (latch >> 16) & 0xFF, (latch >> 11) & 0x1F, (latch >> 8) & 0x7,
                      access.kind == sim::Access::Kind::Read ? 'r' : 'w', access.width * 8,
                      static_cast<unsigned>((latch & 0xFC) + (access.address - 0xCFC)),
                      static_cast<int>(access.width * 2),
                      static_cast<unsigned long long>(access.value));
        lines.push_back(line);
        state = Closing;
        continue;
      }
      lines.push_back(sim::FormatNamedAccess(access));
    }
    return lines;
  }
};

} // namespace rig
