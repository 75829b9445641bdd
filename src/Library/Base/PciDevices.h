// Where the PCI devices the driver touches sit, each written once, and the configuration
// registers of the LPC bridge, which the stepping check and the timer both read.
#pragma once

#include <stdint.h>

#include "src/Include/BuildSettings.h"
#include "src/Library/Base/RegisterAccess.h"
#include "src/Library/Base/RegisterField.h"

struct PciLocation {
  uint8_t Bus;
  uint8_t Device;
  uint8_t Function;
};

constexpr PciLocation LpcBridge = {0, 31, 0};
// The EHCI controller whose debug port carries the debug text in the USB build.
constexpr PciLocation UsbController = {Settings::UsbControllerBus, Settings::UsbControllerDevice,
                                       Settings::UsbControllerFunction};

// Register of the device at Location, as the port pair 0xCF8/0xCFC takes it.
constexpr uint32_t PciAddress(PciLocation Location, uint64_t Register) {
  return PciAddress(Location.Bus, Location.Device, Location.Function,
                    static_cast<uint32_t>(Register));
}

// The same register in the memory-mapped configuration space.
constexpr uint64_t PciExpressAddress(PciLocation Location, uint64_t Register) {
  return Settings::PciExpressBase + PciAddress(Location, Register);
}

namespace LpcBridgeRegisters {

// The silicon's revision: the stepping, two IDs per stepping.
struct RevisionId : Register<uint8_t, 0x08> {};

// Where the ACPI I/O block (and the PM timer in it) is decoded. The base is kept in place: the
// register holds address bits 15..7 at bits 15..7.
struct AcpiBase : Register<uint16_t, 0x40> {
  using DecodeEnable = Bit<1>;
  using IoBase = Field<15, 7>;
};

} // namespace LpcBridgeRegisters
