#include "model/devices/PciBus.h"

namespace sim {

namespace {

// A configuration access is at most a dword.
constexpr Widths ConfigurationWidths = WidthsOf({1, 2, 4});

// The latch: bits 23..8 the bus, device and function, bits 7..2 the dword.
constexpr unsigned LatchLocationShift = 8;
constexpr uint32_t LatchLocationMask = 0xFFFF;
constexpr unsigned LocationShift = 12; // in configuration space
constexpr uint32_t LatchRegisterMask = 0xFC;

} // namespace

PciFunction::PciFunction(PciLocation location)
    : configuration_(Space::Configuration, ConfigurationAddress(location), FunctionSpace,
                     ConfigurationWidths) {}

uint64_t PciFunction::Read(unsigned, uint64_t offset, unsigned width) {
  return offset < ConfigSize ? ConfigRead(static_cast<uint16_t>(offset), width) : 0;
}

void PciFunction::Write(unsigned, uint64_t offset, unsigned width, uint64_t value) {
  if (offset < ConfigSize) {
    ConfigWrite(static_cast<uint16_t>(offset), width, static_cast<uint32_t>(value));
  }
}

const char* PciFunction::RegisterName(unsigned, uint64_t offset, unsigned, bool) const {
  return offset < ConfigSize ? ConfigRegisterName(static_cast<uint16_t>(offset)) : nullptr;
}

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

PciExpressWindow::PciExpressWindow(uint64_t base)
    : window_(Region(Space::Memory, base, WindowSize, ConfigurationWidths)
                  .CostsAs(AccessKind::Configuration)
                  .Into(Space::Configuration, 0)) {}

// The host bridge answers the pair itself; no LPC cycle.
PciConfigPorts::PciConfigPorts()
    : latchRegion_(
          Region(Space::Io, AddressPort, 4, WidthsOf({4})).CostsAs(AccessKind::Configuration)),
      data_(Region(Space::Io, DataPort, 4, ConfigurationWidths)
                .CostsAs(AccessKind::Configuration)
                .Into(Space::Configuration, 0)) {
  data_.Enable(false);
}

uint64_t PciConfigPorts::Read(unsigned, uint64_t, unsigned) {
  return latch_; // the data window is the map's
}

// The data window opens onto the dword the latch names, while its enable bit is set.
void PciConfigPorts::Write(unsigned, uint64_t, unsigned, uint64_t value) {
  latch_ = static_cast<uint32_t>(value);
  const uint64_t location = (latch_ >> LatchLocationShift) & LatchLocationMask;
  data_.Retarget(location << LocationShift | (latch_ & LatchRegisterMask));
  data_.Enable((latch_ & EnableBit) != 0);
}

} // namespace sim
