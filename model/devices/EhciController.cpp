#include "model/devices/EhciController.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t MemoryBaseMask = ~(EhciController::RegisterSpaceSize - 1);
constexpr uint32_t CommandWritable = 0x0000FFFF;
// The bits software owns; go, error, exception and done are the controller's.
constexpr uint32_t ControlSoftware = EhciController::ControlLength | EhciController::ControlWrite |
                                     EhciController::ControlInUse | EhciController::ControlEnabled |
                                     EhciController::ControlOwner;
constexpr uint64_t NeverNs = ~uint64_t{0};

// Bits on the wire at high speed, 480 Mbit/s: 25 ns for every 12 bits. A token packet is sync 32,
// PID 8, address 7, endpoint 4, CRC5 5 and end of packet 8 bits; a data packet sync, PID, the
// data, CRC16 16 and end; a handshake sync, PID and end. Between them the host's inter-packet
// gap (88 bit times) and the device's turnaround, at most 192 bit times.
constexpr uint64_t TokenBits = 64;
constexpr uint64_t DataPacketBits = 64;
constexpr uint64_t HandshakeBits = 48;
constexpr uint64_t GapBits = 88 + 192;
constexpr uint64_t NsPerBitNumerator = 25;
constexpr uint64_t NsPerBitDenominator = 12;

} // namespace

EhciController::EhciController(UsbDebugDevice& device, uint32_t memoryBase, PciLocation location)
    : PciFunction(location), device_(device),
      registers_(Space::Memory, 0, RegisterSpaceSize, AnyWidth),
      block_(Region(Space::Memory, 0, DebugBlockSize, AnyWidth).Priority(1)) {
  Poke32(0x08, ClassCodeEhci);
  SetMemoryBase(memoryBase);
  SetCommand(CommandMemoryEnable);
  SetBlock32(ControlStatus, ControlOwner | ControlEnabled | ControlInUse);
}

uint64_t EhciController::TransactionNs(uint32_t bytes) {
  const uint64_t bits = TokenBits + DataPacketBits + 8 * uint64_t{bytes} + HandshakeBits + GapBits;
  return (bits * NsPerBitNumerator + NsPerBitDenominator / 2) / NsPerBitDenominator;
}

void EhciController::WriteDword(uint16_t reg, uint32_t value, uint32_t byteMask) {
  switch (reg) {
  case CommandReg:
    // The status half clears by writing ones; nothing in it is ever set here.
    Poke32(reg, (Peek32(reg) & ~byteMask) | (value & byteMask & CommandWritable));
    break;
  case MemoryBaseReg:
    Poke32(reg, value & MemoryBaseMask);
    break;
  default:
    break; // identification and the rest read as set up
  }
}

void EhciController::Stored(uint16_t reg) {
  if (reg == CommandReg || reg == MemoryBaseReg) {
    Place();
  }
}

void EhciController::Place() {
  const uint32_t base = MemoryBase();
  const bool decoded = (Command() & CommandMemoryEnable) != 0 && base != 0 && base != AllOnes;
  registers_.Place(Base(), decoded);
  block_.Place(DebugBlockAddress(), decoded);
}

uint8_t& EhciController::ByteAt(uint64_t address) {
  if (InBlock(address)) {
    return blockBytes_[address - DebugBlockAddress()];
  }
  return regs_[(address - Base()) % RegisterSpaceSize];
}

uint32_t EhciController::Register32(uint32_t offset) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    value |= uint32_t{ByteAt(Base() + offset + i)} << (i * 8);
  }
  return value;
}

void EhciController::SetRegister32(uint32_t offset, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    ByteAt(Base() + offset + i) = static_cast<uint8_t>(value >> (i * 8));
  }
}

uint32_t EhciController::Block32(uint32_t offset) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    value |= uint32_t{blockBytes_[offset + i]} << (i * 8);
  }
  return value;
}

void EhciController::SetBlock32(uint32_t offset, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    blockBytes_[offset + i] = static_cast<uint8_t>(value >> (i * 8));
  }
}

uint64_t EhciController::Read(unsigned region, uint64_t offset, unsigned width) {
  if (region == ConfigurationRegion) {
    return PciFunction::Read(region, offset, width);
  }
  const uint64_t address = AddressOf(region, offset);
  Catch(NowNs());
  if (running_ && address == DebugBlockAddress() + ControlStatus) {
    ++readsThisTransaction_;
  }
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    value |= uint64_t{ByteAt(address + i)} << (i * 8);
  }
  return value;
}

void EhciController::Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) {
  if (region == ConfigurationRegion) {
    PciFunction::Write(region, offset, width, value);
    return;
  }
  const uint64_t address = AddressOf(region, offset);
  Catch(NowNs());
  const uint64_t control = uint64_t{DebugBlockAddress()} + ControlStatus;
  const bool touchesControl = address < control + 4 && address + width > control;
  const uint32_t before = DebugControl();
  for (unsigned i = 0; i < width; ++i) {
    ByteAt(address + i) = static_cast<uint8_t>(value >> (i * 8));
  }
  if (touchesControl) {
    const uint32_t written = DebugControl();
    SetBlock32(ControlStatus, before);
    WriteControl(written);
  }
}

void EhciController::WriteControl(uint32_t written) {
  const uint32_t before = DebugControl();
  uint32_t after = (before & ~ControlSoftware) | (written & ControlSoftware);
  after &= ~(written & ControlDone); // done clears by writing a one; a zero leaves it
  SetBlock32(ControlStatus, after);
  if ((written & ControlGo) != 0) {
    Go(after);
  }
}

void EhciController::Go(uint32_t control) {
  if (running_) {
    faults_.Note("go while a transaction runs");
    return; // the running one goes on; the write's go is lost
  }
  if ((control & ControlOwner) == 0 || (control & ControlEnabled) == 0) {
    faults_.Note("go without owner and enabled");
    return; // the port is not the debug port's: nothing runs, done never comes
  }
  if ((control & ControlInUse) == 0) {
    faults_.Note("go with in-use clear");
  }
  if ((control & ControlLength) > MaxPacketBytes) {
    faults_.Note("go with a length above 8");
  }
  StartTransaction(control);
}

// A fixed sequence (xorshift), so a varied boot is the same every run.
uint64_t EhciController::DurationNs(uint32_t bytes) {
  const uint64_t wire = TransactionNs(bytes);
  if (transactionNs_ != 0) {
    return transactionNs_;
  }
  if (!timeVaries_) {
    return wire;
  }
  variation_ ^= variation_ << 13;
  variation_ ^= variation_ >> 7;
  variation_ ^= variation_ << 17;
  return wire + variation_ % (MostVariedNs - wire + 1);
}

void EhciController::StartTransaction(uint32_t control) {
  const uint32_t length = control & ControlLength;
  const uint32_t bytes = length <= MaxPacketBytes ? length : MaxPacketBytes;
  answer_ = UsbAnswer::Error; // the model's device takes OUT transactions only
  if ((control & ControlWrite) != 0) {
    UsbPacket packet;
    packet.address = blockBytes_[DeviceAddress] & 0x7F;
    packet.endpoint = blockBytes_[Endpoint] & 0x0F;
    packet.tokenPid = blockBytes_[TokenPid];
    packet.dataPid = blockBytes_[SendPid];
    packet.bytes.assign(blockBytes_.begin() + DataBuffer, blockBytes_.begin() + DataBuffer + bytes);
    answer_ = device_.Transact(packet);
  }
  running_ = true;
  readsThisTransaction_ = 0;
  SetBlock32(ControlStatus, control | ControlGo);
  endNs_ = answer_ == UsbAnswer::NeverDone ? NeverNs : NowNs() + DurationNs(bytes);
  if (ideal_ && answer_ != UsbAnswer::NeverDone) {
    EndTransaction();
  }
}

void EhciController::Catch(uint64_t nowNs) {
  if (running_ && endNs_ <= nowNs) {
    EndTransaction();
  }
}

void EhciController::EndTransaction() {
  uint32_t control = DebugControl() & ~(ControlGo | ControlError | ControlException);
  switch (answer_) {
  case UsbAnswer::Ack:
    blockBytes_[ReceivedPid] = UsbDebugDevice::PidAck;
    break;
  case UsbAnswer::Nyet:
    blockBytes_[ReceivedPid] = UsbDebugDevice::PidNyet;
    break;
  case UsbAnswer::Nak:
    blockBytes_[ReceivedPid] = UsbDebugDevice::PidNak;
    break;
  case UsbAnswer::Stall:
    blockBytes_[ReceivedPid] = UsbDebugDevice::PidStall;
    break;
  case UsbAnswer::Error:
  case UsbAnswer::NeverDone:
    control |= ControlError | ExceptionTransaction;
    break;
  }
  running_ = false;
  mostReadsBeforeDone_ = std::max(mostReadsBeforeDone_, readsThisTransaction_);
  SetBlock32(ControlStatus, control | ControlDone);
}

// Debug-port registers by their datasheet names; the handle location shares the data buffer's
// first four bytes, and a 32-bit access there is the earlier boot phase's pointer.
const char* EhciController::RegisterName(unsigned region, uint64_t offset, unsigned width,
                                         bool write) const {
  if (region == ConfigurationRegion) {
    return PciFunction::RegisterName(region, offset, width, write);
  }
  const uint64_t address = AddressOf(region, offset);
  static const char* const kData[] = {"DBGP.DATA0", "DBGP.DATA1", "DBGP.DATA2", "DBGP.DATA3",
                                      "DBGP.DATA4", "DBGP.DATA5", "DBGP.DATA6", "DBGP.DATA7"};
  if (address == Base() + HandleLocation && width == 4) {
    return "EHCI.HANDLE_PTR";
  }
  if (!InBlock(address)) {
    return nullptr;
  }
  const uint64_t reg = address - DebugBlockAddress();
  if (reg >= DataBuffer && reg < DataBuffer + 8) {
    return kData[reg - DataBuffer];
  }
  switch (reg) {
  case ControlStatus:
    return "DBGP.CTRL";
  case TokenPid:
    return "DBGP.TOKEN_PID";
  case SendPid:
    return "DBGP.SEND_PID";
  case ReceivedPid:
    return "DBGP.RECEIVED_PID";
  case Endpoint:
    return "DBGP.ENDPOINT";
  case DeviceAddress:
    return "DBGP.ADDRESS";
  default:
    return nullptr;
  }
}

} // namespace sim
