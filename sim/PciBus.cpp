/*
 * Turns CPU accesses, arriving through the memory window or the port pair, into a location, a
 * register and a width, and passes them to the function at that location. Both devices refer to
 * the same kind of bus and hold no configuration data; the port pair keeps only its address latch,
 * which has to be written with the enable bit before the data window answers. Narrow accesses
 * become a dword read or a merged dword write, so a function's hooks see dword-aligned offsets
 * only.
 */
#include "PciBus.h"

namespace sim {

namespace {

// Width 4 and up is answered apart, because shifting a 32-bit one by 32 is undefined. Width 1
// gives 0xFF, width 2 gives 0xFFFF.
uint32_t LaneMask(unsigned width) {
  return width >= 4 ? 0xFFFFFFFF : (uint32_t{1} << (width * 8)) - 1;
}

} // namespace

// A one-byte read at 0x0E fetches the dword at 0x0C, shifts it right by 16 and keeps 0xFF. No
// second dword is fetched, so bytes past the dword's end read zero.
uint32_t PciFunction::ConfigRead(uint16_t reg, unsigned width) {
  const unsigned shift = (reg & 3) * 8;
  return (ReadDword(reg & 0xFC) >> shift) & LaneMask(width);
}

void PciFunction::ConfigWrite(uint16_t reg, unsigned width, uint32_t value) {
  const unsigned shift = (reg & 3) * 8;
  const uint32_t byteMask = LaneMask(width) << shift;
  const uint16_t dword = reg & 0xFC;
  // The old bytes come from plain storage, not ReadDword, so a write never runs an override's read
  // behaviour. Writing byte 0xAB at register 5 over 0x11223344 uses mask 0xFF00 and gives
  // 0x1122AB44.
  const uint32_t merged = (Peek32(dword) & ~byteMask) | ((value << shift) & byteMask);
  WriteDword(dword, merged, byteMask);
}

void PciBus::Add(PciLocation location, PciFunction& function) {
  for (Slot& slot : functions_) {
    if (slot.location == location) {
      slot.function = &function;
      return;
    }
  }
  functions_.push_back({location, &function});
}

PciFunction* PciBus::Find(PciLocation location) const {
  for (const Slot& slot : functions_) {
    if (slot.location == location) {
      return slot.function;
    }
  }
  return nullptr;
}

uint32_t PciBus::Read(PciLocation location, uint16_t reg, unsigned width) const {
  PciFunction* function = Find(location);
  if (function == nullptr) {
    return AllOnes & LaneMask(width);
  }
  // The range check must come first: ConfigRead's 0xFC mask would fold register 0x100 back onto
  // 0x00.
  return reg < PciFunction::ConfigSize ? function->ConfigRead(reg, width) : 0;
}

void PciBus::Write(PciLocation location, uint16_t reg, unsigned width, uint32_t value) const {
  PciFunction* function = Find(location);
  if (function != nullptr && reg < PciFunction::ConfigSize) {
    function->ConfigWrite(reg, width, value);
  }
}

namespace {

constexpr unsigned EcamBusShift = 20;
constexpr unsigned EcamDeviceShift = 15;
constexpr unsigned EcamFunctionShift = 12;
constexpr uint64_t EcamRegisterMask = 0xFFF;
constexpr uint64_t DeviceMask = 0x1F;
constexpr uint64_t FunctionMask = 0x7;

// Offset 0xFA0D8 is bus 0, device 31, function 2; its low 12 bits leave register 0xD8.
PciLocation EcamLocation(uint64_t offset) {
  return {static_cast<uint8_t>(offset >> EcamBusShift),
          static_cast<uint8_t>((offset >> EcamDeviceShift) & DeviceMask),
          static_cast<uint8_t>((offset >> EcamFunctionShift) & FunctionMask)};
}

} // namespace

bool PciExpressWindow::Decodes(Space space, uint64_t address, unsigned width) const {
  // The comparison with base_ precedes the unsigned subtraction, which would wrap for a lower
  // address.
  return space == Space::Memory && width <= 4 && address >= base_ && address - base_ < WindowSize;
}

uint64_t PciExpressWindow::Read(Space, uint64_t address, unsigned width) {
  const uint64_t offset = address - base_;
  return bus_.Read(EcamLocation(offset), static_cast<uint16_t>(offset & EcamRegisterMask), width);
}

void PciExpressWindow::Write(Space, uint64_t address, unsigned width, uint64_t value) {
  const uint64_t offset = address - base_;
  bus_.Write(EcamLocation(offset), static_cast<uint16_t>(offset & EcamRegisterMask), width,
             static_cast<uint32_t>(value));
}

const char* PciExpressWindow::RegisterName(Space, uint64_t address, unsigned, bool) const {
  const uint64_t offset = address - base_;
  const PciFunction* function = bus_.Find(EcamLocation(offset));
  return function != nullptr
             ? function->ConfigRegisterName(static_cast<uint16_t>(offset & EcamRegisterMask))
             : nullptr;
}

namespace {

constexpr unsigned LatchBusShift = 16;
constexpr unsigned LatchDeviceShift = 11;
constexpr unsigned LatchFunctionShift = 8;
constexpr uint32_t LatchRegisterMask = 0xFC;

} // namespace

bool PciConfigPorts::Decodes(Space space, uint64_t address, unsigned width) const {
  if (space != Space::Io) {
    return false;
  }
  // Decoded whatever the enable bit says, or a cleared bit could never be set again through the
  // port.
  if (address == AddressPort) {
    return width == 4;
  }
  // The access must also end inside the window: two bytes at 0xCFE fit, two at 0xCFF do not.
  return (latch_ & EnableBit) != 0 && address >= DataPort && address + width <= DataPort + 4u;
}

PciLocation PciConfigPorts::LatchedLocation() const {
  // The cast drops the enable bit left above the bus number. Latch 0x8000FA40 names bus 0, device
  // 31, function 2.
  return {static_cast<uint8_t>(latch_ >> LatchBusShift),
          static_cast<uint8_t>((latch_ >> LatchDeviceShift) & DeviceMask),
          static_cast<uint8_t>((latch_ >> LatchFunctionShift) & FunctionMask)};
}

uint16_t PciConfigPorts::LatchedRegister(uint64_t port) const {
  // The port supplies the two low bits that the mask clears: register 0x40 through port 0xCFE
  // becomes 0x42.
  return static_cast<uint16_t>((latch_ & LatchRegisterMask) + (port - DataPort));
}

uint64_t PciConfigPorts::Read(Space, uint64_t address, unsigned width) {
  if (address == AddressPort) {
    return latch_;
  }
  return bus_.Read(LatchedLocation(), LatchedRegister(address), width);
}

void PciConfigPorts::Write(Space, uint64_t address, unsigned width, uint64_t value) {
  if (address == AddressPort) {
    latch_ = static_cast<uint32_t>(value);
    return;
  }
  bus_.Write(LatchedLocation(), LatchedRegister(address), width, static_cast<uint32_t>(value));
}

} // namespace sim
