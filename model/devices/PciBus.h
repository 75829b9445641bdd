// PCI functions keyed by bus/device/function, each with a 256-byte configuration space, and the
// two ways the CPU reaches them: the memory-mapped window and the 0xCF8/0xCFC port pair.
#pragma once

#include "model/machine/Machine.h"

#include <cstdint>
#include <vector>

namespace sim {

// A function's configuration space. Sub-dword accesses are served from and merged into the
// containing dword, so a function with behaviour overrides only the two dword hooks.
class PciFunction {
public:
  static constexpr unsigned ConfigSize = 256;

  // The bits of a dword an access of `width` bytes covers, from bit 0.
  static constexpr uint32_t LaneMask(unsigned width) {
    return width >= 4 ? 0xFFFFFFFF : (uint32_t{1} << (width * 8)) - 1;
  }

  virtual ~PciFunction() = default;
  // Whole aligned dwords, nearly every access, go straight to the hooks.
  uint32_t ConfigRead(uint16_t reg, unsigned width) {
    return IsWholeDword(reg, width) ? ConfigReadDword(reg) : ReadPart(reg, width);
  }
  void ConfigWrite(uint16_t reg, unsigned width, uint32_t value) {
    if (IsWholeDword(reg, width)) {
      ConfigWriteDword(reg, value);
    } else {
      WritePart(reg, width, value);
    }
  }
  // The same for a caller that has already found the access a whole aligned dword.
  uint32_t ConfigReadDword(uint16_t reg) { return ReadDword(reg); }
  void ConfigWriteDword(uint16_t reg, uint32_t value) { WriteDword(reg, value, 0xFFFFFFFF); }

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
  static bool IsWholeDword(uint16_t reg, unsigned width) { return width == 4 && (reg & 3) == 0; }
  uint32_t ReadPart(uint16_t reg, unsigned width);
  void WritePart(uint16_t reg, unsigned width, uint32_t value);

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
  PciFunction* Find(PciLocation location) const {
    return OnBusZero(location) ? busZero_[RoutingId(location)] : FindElsewhere(location);
  }
  // The same by bus << 8 | device << 3 | function, the form both configuration routes carry.
  PciFunction* FindId(uint32_t id) const {
    return id < BusZeroIds ? FindOnBusZero(id) : FindElsewhere(LocationOf(id));
  }
  // An id the caller knows is on bus 0 (below 256).
  PciFunction* FindOnBusZero(uint32_t id) const { return busZero_[id]; }
  uint32_t Read(PciLocation location, uint16_t reg, unsigned width) const {
    return ReadFunction(Find(location), reg, width);
  }
  void Write(PciLocation location, uint16_t reg, unsigned width, uint32_t value) const {
    WriteFunction(Find(location), reg, width, value);
  }
  // An absent function (null) reads all-ones and drops writes; registers past the 256 bytes
  // read zero.
  static uint32_t ReadFunction(PciFunction* function, uint16_t reg, unsigned width) {
    if (function == nullptr) {
      return AllOnes & PciFunction::LaneMask(width);
    }
    return reg < PciFunction::ConfigSize ? function->ConfigRead(reg, width) : 0;
  }
  static void WriteFunction(PciFunction* function, uint16_t reg, unsigned width, uint32_t value) {
    if (function == nullptr) {
      return;
    }
    if (reg < PciFunction::ConfigSize) {
      function->ConfigWrite(reg, width, value);
    }
  }

private:
  static constexpr unsigned BusZeroIds = 256;

  struct Slot {
    PciLocation location;
    PciFunction* function;
  };
  static bool OnBusZero(PciLocation location) {
    return location.bus == 0 && location.device < 32 && location.function < 8;
  }
  static uint32_t RoutingId(PciLocation location) {
    return uint32_t{location.bus} << 8 | uint32_t{location.device} << 3 | location.function;
  }
  static PciLocation LocationOf(uint32_t id) {
    return {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>((id >> 3) & 0x1F),
            static_cast<uint8_t>(id & 0x7)};
  }
  PciFunction* FindElsewhere(PciLocation location) const;

  // A board's functions sit on bus 0 and are looked up on every configuration access: a direct
  // table. Any other bus has a handful at most: a scan.
  PciFunction* busZero_[BusZeroIds] = {};
  std::vector<Slot> elsewhere_;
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
  // A bus-0 function's aligned dwords, the mailbox's every access, go to the function directly.
  RegisterPort PortAt(Space space, uint64_t address, unsigned width) override;

private:
  // An aligned dword within the 256 bytes of a function on bus 0, served without the general
  // path's checks.
  static bool IsBusZeroDword(uint64_t offset, unsigned width) {
    return width == 4 && (offset & ~BusZeroDwordBits) == 0;
  }
  // Function (bits 19..12) and dword (bits 7..2); the bus, registers past 0xFF and the bytes
  // within a dword stay clear.
  static constexpr uint64_t BusZeroDwordBits = 0xFF0FC;
  // The function is looked up at every access: a board may put another in its place.
  static uint64_t ReadBusZeroDword(Device& device, uint64_t address);
  static void WriteBusZeroDword(Device& device, uint64_t address, uint64_t value);
  // Every other read, out of line so that the usual one needs no stack frame.
  [[gnu::noinline]] uint64_t ReadElsewhere(uint64_t offset, unsigned width) const;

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
  uint32_t LatchedId() const;
  uint16_t LatchedRegister(uint64_t port) const;

  PciBus& bus_;
  uint32_t latch_ = 0;
};

} // namespace sim
