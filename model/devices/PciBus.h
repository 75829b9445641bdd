// PCI configuration: functions, each answering 4 KiB of configuration space at its bus, device
// and function (256 bytes of registers, the rest reading zero), and the two ways the CPU reaches
// them, which are windows of the address map onto configuration space: the memory-mapped window
// and the 0xCF8/0xCFC port pair. A function nobody placed at a location reads all-ones there,
// as the map answers what nothing claims.
#pragma once

#include "model/machine/Device.h"

#include <cstdint>
#include <vector>

namespace sim {

struct PciLocation {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  auto operator<=>(const PciLocation&) const = default;
};

// Where a location's registers start in configuration space, as the memory-mapped window lays it
// out.
constexpr uint64_t ConfigurationAddress(PciLocation location) {
  return uint64_t{location.bus} << 20 | uint64_t{location.device} << 15 |
         uint64_t{location.function} << 12;
}

// A function's configuration space. Sub-dword accesses are served from and merged into the
// containing dword, so a function with behaviour overrides only the two dword hooks.
class PciFunction : public Device {
public:
  static constexpr unsigned ConfigSize = 256;
  static constexpr uint64_t FunctionSpace = 0x1000;
  static constexpr uint32_t AllOnes = 0xFFFFFFFF;

  // The bits of a dword an access of `width` bytes covers, from bit 0.
  static constexpr uint32_t LaneMask(unsigned width) {
    return width >= 4 ? 0xFFFFFFFF : (uint32_t{1} << (width * 8)) - 1;
  }

  explicit PciFunction(PciLocation location);

  std::vector<Region*> Regions() override { return {&configuration_}; }
  // Registers past the 256 bytes read zero and take no writes.
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;
  const char* RegisterName(unsigned region, uint64_t offset, unsigned width,
                           bool write) const override;

  // Whole aligned dwords, nearly every access, go straight to the hooks.
  uint32_t ConfigRead(uint16_t reg, unsigned width) {
    return IsWholeDword(reg, width) ? ReadDword(reg) : ReadPart(reg, width);
  }
  void ConfigWrite(uint16_t reg, unsigned width, uint32_t value) {
    if (IsWholeDword(reg, width)) {
      WriteDword(reg, value, 0xFFFFFFFF);
    } else {
      WritePart(reg, width, value);
    }
  }

  // Plain storage, for boards that preset a register without going through the behaviour; what
  // hangs on the register (a base the function decodes at) follows it.
  void Poke32(uint16_t reg, uint32_t value) {
    dwords_[reg / 4] = value;
    Stored(reg);
  }
  uint32_t Peek32(uint16_t reg) const { return dwords_[reg / 4]; }
  // The datasheet name of the register at `reg` ("LPC.RID"), or null; test output shows it.
  virtual const char* ConfigRegisterName(uint16_t /*reg*/) const { return nullptr; }

protected:
  // The configuration region comes first in every function's list of regions.
  static constexpr unsigned ConfigurationRegion = 0;

  virtual uint32_t ReadDword(uint16_t reg) { return Peek32(reg); }
  // `value` is already merged: bytes outside `byteMask` hold the current contents.
  virtual void WriteDword(uint16_t reg, uint32_t value, uint32_t /*byteMask*/) {
    Poke32(reg, value);
  }
  // The dword at `reg` holds a new value: a function whose decoding hangs on it places its
  // regions anew.
  virtual void Stored(uint16_t /*reg*/) {}

  Region configuration_;

private:
  static bool IsWholeDword(uint16_t reg, unsigned width) { return width == 4 && (reg & 3) == 0; }
  uint32_t ReadPart(uint16_t reg, unsigned width);
  void WritePart(uint16_t reg, unsigned width, uint32_t value);

  uint32_t dwords_[ConfigSize / 4] = {};
};

// Memory-mapped configuration: base + (bus << 20 | device << 15 | function << 12 | register), a
// window onto configuration space as it lies.
class PciExpressWindow : public Device {
public:
  static constexpr uint64_t WindowSize = 0x10000000;

  explicit PciExpressWindow(uint64_t base);
  std::vector<Region*> Regions() override { return {&window_}; }
  // A window answers nothing itself: the map passes what it takes on.
  uint64_t Read(unsigned, uint64_t, unsigned) override { return ~uint64_t{0}; }
  void Write(unsigned, uint64_t, unsigned, uint64_t) override {}

private:
  Region window_;
};

// Port access: a 32-bit address latch at 0xCF8 (bit 31 enables) and the data window at
// 0xCFC..0xCFF onto the dword the latch names. With the enable bit clear the data window decodes
// nothing.
class PciConfigPorts : public Device {
public:
  static constexpr uint16_t AddressPort = 0xCF8;
  static constexpr uint16_t DataPort = 0xCFC;
  static constexpr uint32_t EnableBit = 0x80000000;

  PciConfigPorts();
  std::vector<Region*> Regions() override { return {&latchRegion_, &data_}; }
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;
  uint32_t Latch() const { return latch_; }

private:
  Region latchRegion_;
  Region data_;
  uint32_t latch_ = 0;
};

} // namespace sim
