/*
 * Routes configuration accesses from the memory window or the port pair to a PCI function's dword
 * hooks. Both routes reduce an address to a routing id and a register, look the function up on the
 * bus and pass the access on. Aligned dwords on bus 0 take a short path through the window, while
 * the rest go through the general checks. The port pair needs its address latch written, with the
 * enable bit set, before its data window answers.
 */
#include "model/devices/PciBus.h"

namespace sim {

// A two-byte read at 0x0A fetches dword 0x08, shifts it right by 16 and keeps the low 16 bits.
uint32_t PciFunction::ReadPart(uint16_t reg, unsigned width) {
  const unsigned shift = (reg & 3) * 8;
  return (ReadDword(reg & 0xFC) >> shift) & LaneMask(width);
}

void PciFunction::WritePart(uint16_t reg, unsigned width, uint32_t value) {
  const unsigned shift = (reg & 3) * 8;
  const uint32_t byteMask = LaneMask(width) << shift;
  const uint16_t dword = reg & 0xFC;
  // The old bytes come from Peek32, not the read hook, so a partial write sets off no read
  // behaviour such as logging. A byte 0xAB written to 0x41 replaces bits 15..8 of dword 0x40.
  const uint32_t merged = (Peek32(dword) & ~byteMask) | ((value << shift) & byteMask);
  WriteDword(dword, merged, byteMask);
}

// Only the pointer is kept, so the function must outlive its use through the bus.
void PciBus::Add(PciLocation location, PciFunction& function) {
  if (OnBusZero(location)) {
    busZero_[RoutingId(location)] = &function;
    return;
  }
  for (Slot& slot : elsewhere_) {
    if (slot.location == location) {
      slot.function = &function;
      return;
    }
  }
  elsewhere_.push_back({location, &function});
}

PciFunction* PciBus::FindElsewhere(PciLocation location) const {
  for (const Slot& slot : elsewhere_) {
    if (slot.location == location) {
      return slot.function;
    }
  }
  return nullptr;
}

namespace {

// bus << 20 | device << 15 | function << 12: the routing id sits above the 4 KiB of registers.
constexpr unsigned EcamIdShift = 12;
constexpr uint64_t EcamRegisterMask = 0xFFF;

} // namespace

bool PciExpressWindow::Decodes(Space space, uint64_t address, unsigned width) const {
  // The lower bound is tested first, so the subtraction cannot wrap.
  return space == Space::Memory && width <= 4 && address >= base_ && address - base_ < WindowSize;
}

uint64_t PciExpressWindow::Read(Space, uint64_t address, unsigned width) {
  // For device 31, function 0, register 8 on bus 0 the offset is 0xF8008: the id is 0xF8 (31 << 3)
  // and the register 0x008.
  const uint64_t offset = address - base_;
  return IsBusZeroDword(offset, width) ? ReadBusZeroDword(*this, address)
                                       : ReadElsewhere(offset, width);
}

uint64_t PciExpressWindow::ReadElsewhere(uint64_t offset, unsigned width) const {
  return PciBus::ReadFunction(bus_.FindId(static_cast<uint32_t>(offset >> EcamIdShift)),
                              static_cast<uint16_t>(offset & EcamRegisterMask), width);
}

void PciExpressWindow::Write(Space, uint64_t address, unsigned width, uint64_t value) {
  const uint64_t offset = address - base_;
  if (IsBusZeroDword(offset, width)) {
    WriteBusZeroDword(*this, address, value);
    return;
  }
  PciBus::WriteFunction(bus_.FindId(static_cast<uint32_t>(offset >> EcamIdShift)),
                        static_cast<uint16_t>(offset & EcamRegisterMask), width,
                        static_cast<uint32_t>(value));
}

RegisterPort PciExpressWindow::PortAt(Space space, uint64_t address, unsigned width) {
  // No range check is needed: an address below the window wraps to a huge offset, which has bits
  // set that a bus-0 dword must have clear.
  if (space == Space::Memory && IsBusZeroDword(address - base_, width)) {
    return {ReadBusZeroDword, WriteBusZeroDword};
  }
  return {};
}

// Static, so that PortAt can hand it out as a plain function pointer. The downcast is unchecked
// and holds only if the device passed in is a PciExpressWindow.
uint64_t PciExpressWindow::ReadBusZeroDword(Device& device, uint64_t address) {
  const auto& window = static_cast<const PciExpressWindow&>(device);
  const uint64_t offset = address - window.base_;
  PciFunction* function = window.bus_.FindOnBusZero(static_cast<uint32_t>(offset >> EcamIdShift));
  return function != nullptr
             ? function->ConfigReadDword(static_cast<uint16_t>(offset & EcamRegisterMask))
             : PciBus::AllOnes;
}

void PciExpressWindow::WriteBusZeroDword(Device& device, uint64_t address, uint64_t value) {
  const auto& window = static_cast<const PciExpressWindow&>(device);
  const uint64_t offset = address - window.base_;
  PciFunction* function = window.bus_.FindOnBusZero(static_cast<uint32_t>(offset >> EcamIdShift));
  if (function != nullptr) {
    function->ConfigWriteDword(static_cast<uint16_t>(offset & EcamRegisterMask),
                               static_cast<uint32_t>(value));
  }
}

const char* PciExpressWindow::RegisterName(Space, uint64_t address, unsigned, bool) const {
  const uint64_t offset = address - base_;
  const PciFunction* function = bus_.FindId(static_cast<uint32_t>(offset >> EcamIdShift));
  return function != nullptr
             ? function->ConfigRegisterName(static_cast<uint16_t>(offset & EcamRegisterMask))
             : nullptr;
}

namespace {

// Bits 23..8 hold the routing id.
constexpr unsigned LatchIdShift = 8;
constexpr uint32_t LatchIdMask = 0xFFFF;
constexpr uint32_t LatchRegisterMask = 0xFC;

} // namespace

bool PciConfigPorts::Decodes(Space space, uint64_t address, unsigned width) const {
  if (space != Space::Io) {
    return false;
  }
  if (address == AddressPort) {
    return width == 4;
  }
  // The whole access must fit in the four data ports: two bytes at 0xCFE end at 0xD00 and are
  // decoded, four bytes there are not.
  return (latch_ & EnableBit) != 0 && address >= DataPort && address + width <= DataPort + 4u;
}

uint32_t PciConfigPorts::LatchedId() const {
  // A latch of 0x8000F840 gives id 0x00F8, device 31 function 0 on bus 0; the mask drops the
  // enable bit.
  return (latch_ >> LatchIdShift) & LatchIdMask;
}

uint16_t PciConfigPorts::LatchedRegister(uint64_t port) const {
  // The latch supplies the dword and the port supplies the byte within it: with 0x40 latched, port
  // 0xCFE reaches register 0x42.
  return static_cast<uint16_t>((latch_ & LatchRegisterMask) + (port - DataPort));
}

uint64_t PciConfigPorts::Read(Space, uint64_t address, unsigned width) {
  if (address == AddressPort) {
    return latch_;
  }
  return PciBus::ReadFunction(bus_.FindId(LatchedId()), LatchedRegister(address), width);
}

void PciConfigPorts::Write(Space, uint64_t address, unsigned width, uint64_t value) {
  if (address == AddressPort) {
    // This also switches the data window on or off, since Decodes tests the enable bit in the
    // latch.
    latch_ = static_cast<uint32_t>(value);
    return;
  }
  PciBus::WriteFunction(bus_.FindId(LatchedId()), LatchedRegister(address), width,
                        static_cast<uint32_t>(value));
}

} // namespace sim
