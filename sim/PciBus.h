// PCI functions keyed by bus/device/function, each with a 256-byte configuration space, and the
// two ways the CPU reaches them: the memory-mapped window and the 0xCF8/0xCFC port pair.
#pragma once

#include "Machine.h"

#include <cstdint>
#include <vector>

namespace sim {

// A function's configuration space. Sub-dword accesses are served from and merged into the
// containing dword, so a function with behaviour overrides only the two dword hooks.
class PciFunction {
public:
  static constexpr unsigned ConfigSize = 256;

  virtual ~PciFunction() = default;
  uint32_t ConfigRead(uint16_t reg, unsigned width);
  void ConfigWrite(uint16_t reg, unsigned width, uint32_t value);

  // Plain storage, for boards that preset a register without going through the behaviour.
  void Poke32(uint16_t reg, uint32_t value) { dwords_[reg / 4] = value; }
  uint32_t Peek32(uint16_t reg) const { return dwords_[reg / 4]; }
  // The datasheet name of the register at `reg` ("LPC.RID"), or null; test output shows it.
  virtual const char* ConfigRegisterName(uint16_t /*reg*/) const { return nullptr; }

protected:
  virtual uint32_t ReadDword(uint16_t reg) { return Peek32(reg); }
  // `value` is already merged: bytes outside `byteMask` hold the current contents.
  virtual void WriteDword(uint16_t reg, uint32_t value, uint32_t /*byteMask*/) {
    Poke32(reg, value);
  }

private:
  uint32_t dwords_[ConfigSize / 4] = {};
};

struct PciLocation {
  uint8_t bus;
  uint8_t device;
  uint8_t function;
  auto operator<=>(const PciLocation&) const = default;
};

class PciBus {
public:
  static constexpr uint32_t AllOnes = 0xFFFFFFFF;

  // A function added again at a location replaces the one there.
  void Add(PciLocation location, PciFunction& function);
  PciFunction* Find(PciLocation location) const;
  // An absent function reads all-ones and drops writes; registers past the 256 bytes read zero.
  uint32_t Read(PciLocation location, uint16_t reg, unsigned width) const;
  void Write(PciLocation location, uint16_t reg, unsigned width, uint32_t value) const;

private:
  struct Slot {
    PciLocation location;
    PciFunction* function;
  };
  // A board has a handful: a scan beats a tree on every configuration access.
  std::vector<Slot> functions_;
};

// Memory-mapped configuration: base + (bus << 20 | device << 15 | function << 12 | register).
class PciExpressWindow : public Device {
public:
  static constexpr uint64_t WindowSize = 0x10000000;

  PciExpressWindow(PciBus& bus, uint64_t base) : bus_(bus), base_(base) {}
  Decoding DecodingIn(Space space) const override {
    return space == Space::Memory ? Decoding::Fixed : Decoding::None;
  }
  bool Decodes(Space space, uint64_t address, unsigned width) const override;
  uint64_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint64_t value) override;
  const char* RegisterName(Space space, uint64_t address, unsigned width,
                           bool write) const override;
  AccessKind Kind(Space) const override { return AccessKind::Configuration; }

private:
  PciBus& bus_;
  uint64_t base_;
};

// Port access: a 32-bit address latch at 0xCF8 (bit 31 enables) and the data window at
// 0xCFC..0xCFF. With the enable bit clear the data window decodes nothing.
class PciConfigPorts : public Device {
public:
  static constexpr uint16_t AddressPort = 0xCF8;
  static constexpr uint16_t DataPort = 0xCFC;
  static constexpr uint32_t EnableBit = 0x80000000;

  explicit PciConfigPorts(PciBus& bus) : bus_(bus) {}
  // The data window follows the latch's enable bit.
  Decoding DecodingIn(Space space) const override {
    return space == Space::Io ? Decoding::Dynamic : Decoding::None;
  }
  bool Decodes(Space space, uint64_t address, unsigned width) const override;
  uint64_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint64_t value) override;
  // The host bridge answers the pair itself; no LPC cycle.
  AccessKind Kind(Space) const override { return AccessKind::Configuration; }
  uint32_t Latch() const { return latch_; }

private:
  PciLocation LatchedLocation() const;
  uint16_t LatchedRegister(uint64_t port) const;

  PciBus& bus_;
  uint32_t latch_ = 0;
};

} // namespace sim
