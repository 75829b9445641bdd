// The EHCI controller at 0/26/0 as far as its debug port goes: a configuration space (command
// register, memory base) for the PCI registry, and 0x100 bytes of register space at the memory
// base while memory decode is on. The debug-port block sits at +0xA0, so its data buffer
// (+0xA8..+0xAF) shares bytes with the location where the earlier boot phase keeps the handle
// record's address: a packet overwrites it, as on real parts.
//
// The debug port's control register as the EHCI debug port defines it: length, write, in-use,
// enabled and owner are software's; go starts a transaction only with owner and enabled set, reads
// back set while it runs and clears when it ends; error (with the exception field) and done are
// set when it ends, and done stays set until software writes a one to it. A transaction takes its
// time on the bus; an ideal controller ends it inside the write that set go. A go while one runs,
// a go without owner and enabled, a go with in-use clear and a length above 8 are driver faults
// the model records.
#pragma once

#include <array>
#include <cstdint>

#include "model/devices/PciBus.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/machine/Machine.h"
#include "model/machine/ModelFaults.h"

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
  static constexpr uint32_t ControlException = 0x00000380;
  static constexpr uint32_t ExceptionTransaction = 0x00000080; // no or a bad handshake
  static constexpr uint32_t ControlInUse = 0x00000400;
  static constexpr uint32_t ControlDone = 0x00010000;
  static constexpr uint32_t ControlEnabled = 0x10000000;
  static constexpr uint32_t ControlOwner = 0x40000000;

  static constexpr uint32_t MaxPacketBytes = 8;

  // The memory base is programmed and memory decode is on, and the port is owned, enabled and
  // marked in use, as the earlier boot phase leaves a controller whose debug port it set up.
  EhciController(UsbDebugDevice& device, uint32_t memoryBase);
  // The register space follows the memory base and the command register's memory enable.
  Decoding DecodingIn(Space space) const override {
    return space == Space::Memory ? Decoding::Dynamic : Decoding::None;
  }

  // Bus time of one OUT transaction of `bytes` data bytes at high speed.
  static uint64_t TransactionNs(uint32_t bytes);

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

  // Transactions end inside the write that set go.
  void SetIdeal(bool ideal) { ideal_ = ideal; }
  bool Running() const { return running_; }
  const std::vector<ModelFault>& Faults() const { return faults_.List(); }

protected:
  void WriteDword(uint16_t reg, uint32_t value, uint32_t byteMask) override;

private:
  uint64_t Base() const { return MemoryBase() & ~uint64_t{0xF}; }
  void WriteControl(uint32_t written);
  void Go(uint32_t control);
  void StartTransaction(uint32_t control);
  // Ends the running transaction if its bus time is over by now.
  void Catch(uint64_t nowNs);
  void EndTransaction();

  UsbDebugDevice& device_;
  std::array<uint8_t, RegisterSpaceSize> regs_{};
  bool ideal_ = false;
  bool running_ = false;
  uint64_t endNs_ = 0;
  UsbAnswer answer_ = UsbAnswer::Ack;
  ModelFaults faults_;
};

} // namespace sim
