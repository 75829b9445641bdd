// The EHCI controller at 0/26/0 as far as its debug port goes: a configuration space (command
// register, memory base) for the PCI registry, and 0x100 bytes of register space at the memory
// base while memory decode is on. The debug-port block sits at +0xA0, so its data buffer
// (+0xA8..+0xAF) shares bytes with the location where the earlier boot phase keeps the handle
// record's address: a packet overwrites it, as on real parts. A board may place the block
// elsewhere, at an offset from the memory base that wraps past 4 GiB in 32 bits, as a debug port
// behind another memory window does: the block is then decoded at the wrapped address.
//
// The debug port's control register as the EHCI debug port defines it: length, write, in-use,
// enabled and owner are software's; go starts a transaction only with owner and enabled set, reads
// back set while it runs and clears when it ends; error (with the exception field) and done are
// set when it ends, and done stays set until software writes a one to it. A transaction takes its
// time on the bus (its wire time, or a board's figure, or a different time each with the
// usb-slow-vary fault); an ideal controller ends it inside the write that set go. A go while one
// runs, a go without owner and enabled, a go with in-use clear and a length above 8 are driver
// faults the model records.
#pragma once

#include <array>
#include <cstdint>

#include "model/devices/PciBus.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/machine/Device.h"
#include "model/machine/ModelFaults.h"

namespace sim {

class EhciController : public PciFunction {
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
  static constexpr uint32_t DebugBlockSize = 0x20;
  // The longest the usb-slow-vary fault makes a transaction: one microframe, as when the
  // controller runs the debug port's transaction behind a microframe of other traffic.
  static constexpr uint64_t MostVariedNs = 125000;

  // The memory base is programmed and memory decode is on, and the port is owned, enabled and
  // marked in use, as the earlier boot phase leaves a controller whose debug port it set up.
  EhciController(UsbDebugDevice& device, uint32_t memoryBase, PciLocation location);

  // Bus time of one OUT transaction of `bytes` data bytes at high speed.
  static uint64_t TransactionNs(uint32_t bytes);

  // Configuration space, the register space at the memory base and the debug block, which
  // stands in front of the register space where the two meet. Both follow the memory base and
  // the command register's memory enable.
  std::vector<Region*> Regions() override { return {&configuration_, &registers_, &block_}; }
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;
  const char* RegisterName(unsigned region, uint64_t offset, unsigned width,
                           bool write) const override;

  // Board set-up and inspection, without going through the registers' behaviour.
  uint32_t MemoryBase() const { return Peek32(MemoryBaseReg); }
  void SetMemoryBase(uint32_t base) { Poke32(MemoryBaseReg, base); }
  uint16_t Command() const { return static_cast<uint16_t>(Peek32(CommandReg)); }
  void SetCommand(uint16_t command) { Poke32(CommandReg, command); }
  uint32_t Register32(uint32_t offset) const;
  void SetRegister32(uint32_t offset, uint32_t value);
  uint32_t DebugControl() const { return Block32(ControlStatus); }

  // The debug block at this offset from the memory base, the sum taken in 32 bits.
  void SetDebugBlockOffset(uint32_t offset) {
    blockOffset_ = offset;
    Place();
  }
  uint32_t DebugBlockAddress() const { return static_cast<uint32_t>(Base() + blockOffset_); }

  // Transactions end inside the write that set go.
  void SetIdeal(bool ideal) { ideal_ = ideal; }
  // Every transaction takes this long on the bus instead of its wire time; zero keeps the wire
  // time.
  void SetTransactionNs(uint64_t ns) { transactionNs_ = ns; }
  // Each transaction takes its own time, from its wire time up to MostVariedNs, in a fixed
  // pseudo-random sequence (the same every boot).
  void SetTimeVaries(bool varies) { timeVaries_ = varies; }
  // The most control-register reads one transaction drew while it ran (before it showed done).
  uint64_t MostReadsBeforeDone() const { return mostReadsBeforeDone_; }
  bool Running() const { return running_; }
  const std::vector<ModelFault>& Faults() const { return faults_.List(); }

protected:
  void WriteDword(uint16_t reg, uint32_t value, uint32_t byteMask) override;
  void Stored(uint16_t reg) override;

private:
  enum : unsigned { RegisterSpace = 1, DebugBlock = 2 }; // after the configuration region
  // The register space and the block where the memory base, the enable and the block's offset
  // put them now.
  void Place();
  // Where an access to a region's offset lands in memory.
  uint64_t AddressOf(unsigned region, uint64_t offset) const {
    return (region == DebugBlock ? uint64_t{DebugBlockAddress()} : Base()) + offset;
  }
  uint64_t Base() const { return MemoryBase() & ~uint64_t{0xF}; }
  bool InBlock(uint64_t address) const {
    return address >= DebugBlockAddress() &&
           address < uint64_t{DebugBlockAddress()} + DebugBlockSize;
  }
  // Where an address's byte is kept: the debug block's window first, so that at +0xA0 its data
  // buffer is the handle location's bytes; else the register space.
  uint8_t& ByteAt(uint64_t address);
  uint8_t ByteAt(uint64_t address) const {
    return const_cast<EhciController*>(this)->ByteAt(address);
  }
  uint32_t Block32(uint32_t offset) const;
  void SetBlock32(uint32_t offset, uint32_t value);
  uint64_t DurationNs(uint32_t bytes);
  void WriteControl(uint32_t written);
  void Go(uint32_t control);
  void StartTransaction(uint32_t control);
  // Ends the running transaction if its bus time is over by now.
  void Catch(uint64_t nowNs);
  void EndTransaction();

  UsbDebugDevice& device_;
  Region registers_;
  Region block_;
  std::array<uint8_t, RegisterSpaceSize> regs_{};
  std::array<uint8_t, DebugBlockSize> blockBytes_{};
  uint32_t blockOffset_ = DebugPortOffset;
  bool ideal_ = false;
  uint64_t transactionNs_ = 0;
  bool timeVaries_ = false;
  uint64_t variation_ = 0x9E3779B97F4A7C15; // the sequence's state
  uint64_t readsThisTransaction_ = 0;
  uint64_t mostReadsBeforeDone_ = 0;
  bool running_ = false;
  uint64_t endNs_ = 0;
  UsbAnswer answer_ = UsbAnswer::Ack;
  ModelFaults faults_;
};

} // namespace sim
