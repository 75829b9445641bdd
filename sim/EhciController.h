// The EHCI controller at 0/26/0 as far as its debug port goes: a configuration space (command
// register, memory base) for the PCI registry, and 0x100 bytes of register space at the memory
// base while memory decode is on. The debug-port block sits at +0xA0, so its data buffer
// (+0xA8..+0xAF) shares bytes with the location where the earlier boot phase keeps the handle
// record's address: a packet overwrites it, as on real parts.
#pragma once

#include <array>
#include <cstdint>

#include "Machine.h"
#include "PciBus.h"
#include "UsbDebugDevice.h"

namespace sim {

class EhciController : public PciFunction, public Device {
public:
  // Configuration space.
  static constexpr uint16_t CommandReg = 0x04;
  static constexpr uint16_t MemoryBaseReg = 0x10;
  static constexpr uint16_t CommandMemoryEnable = 0x0002;
  static constexpr uint32_t ClassCodeEhci = 0x0C032000; // class, subclass, interface, revision

  // Register space.
  static constexpr uint32_t RegisterSpaceSize = 0x100;
  static constexpr uint32_t DebugPortOffset = 0xA0;
  static constexpr uint32_t HandleLocation = 0xA8;

  // Debug-port block, from DebugPortOffset.
  static constexpr uint32_t ControlStatus = 0x00;
  static constexpr uint32_t TokenPid = 0x04;
  static constexpr uint32_t SendPid = 0x05;
  static constexpr uint32_t ReceivedPid = 0x06;
  static constexpr uint32_t DataBuffer = 0x08;
  static constexpr uint32_t Endpoint = 0x10;
  static constexpr uint32_t DeviceAddress = 0x11;

  static constexpr uint32_t ControlLength = 0x0000000F;
  static constexpr uint32_t ControlWrite = 0x00000010;
  static constexpr uint32_t ControlGo = 0x00000020;
  static constexpr uint32_t ControlError = 0x00000040;
  static constexpr uint32_t ControlDone = 0x00010000;
  static constexpr uint32_t ControlEnabled = 0x10000000;
  static constexpr uint32_t ControlOwner = 0x40000000;

  // The memory base is programmed and memory decode is on, as firmware leaves a used controller.
  EhciController(UsbDebugDevice& device, uint32_t memoryBase);

  bool Decodes(Space space, uint64_t address, unsigned width) const override;
  uint64_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint64_t value) override;
  const char* RegisterName(Space space, uint64_t address, unsigned width,
                           bool write) const override;

  // Board set-up and inspection, without going through the registers' behaviour.
  uint32_t MemoryBase() const { return Peek32(MemoryBaseReg); }
  void SetMemoryBase(uint32_t base) { Poke32(MemoryBaseReg, base); }
  uint16_t Command() const { return static_cast<uint16_t>(Peek32(CommandReg)); }
  void SetCommand(uint16_t command) { Poke32(CommandReg, command); }
  uint32_t Register32(uint32_t offset) const;
  void SetRegister32(uint32_t offset, uint32_t value);
  uint32_t DebugControl() const { return Register32(DebugPortOffset + ControlStatus); }

protected:
  void WriteDword(uint16_t reg, uint32_t value, uint32_t byteMask) override;

private:
  uint64_t Base() const { return MemoryBase() & ~uint64_t{0xF}; }
  void WriteControl(uint32_t written);
  void StartTransaction();

  UsbDebugDevice& device_;
  std::array<uint8_t, RegisterSpaceSize> regs_{};
};

} // namespace sim
