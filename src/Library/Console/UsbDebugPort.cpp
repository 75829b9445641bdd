// Debug text as OUT packets through the EHCI debug port. The earlier boot phase set the port up and
// left a handle record; this side only finds it again on every write and sends.
#include "src/Library/Console/UsbDebugPort.h"

#include "src/Library/Base/RegisterAccess.h"
#include "src/Library/Console/UsbDebugPortRegisters.h"
#include "src/Library/Timer/AcpiTimer.h"

using namespace UsbDebugPort;

namespace {

// Set when a packet timed out (a million passes without ACK or NYET, or a transaction that never
// reported done): the rest of the boot's text is dropped at once, so a dead port costs one
// packet's wait per boot instead of seconds per message. A device error costs three passes and
// ends only its write: the next write tries again, so a passing cable fault loses one message.
bool mUsbDbgDead = false;
// An assertion raised while sending comes back here through the console; it is dropped.
bool mUsbDbgBusy = false;

void NoteFailure(EFI_STATUS Status) {
  if (Status == EfiTimeout) {
    mUsbDbgDead = true;
  }
}

[[nodiscard]] bool WaitDone(uint64_t Control) {
  for (uint32_t Reads = 0; Reads < DoneReadBound; ++Reads) {
    if (UsbDbgRegTest(Control, ControlStatus::Done::Mask)) {
      return true;
    }
  }
  return false;
}

uint8_t FlipToggle(uint8_t Toggle) {
  return static_cast<uint8_t>(Toggle ^ ToggleFlip);
}

} // namespace

bool UsbDbgRegTest(uint64_t Register, uint32_t Mask) {
  return (MmioRead32(Register) & Mask) != 0;
}

void UsbDbgRegSet(uint64_t Register, uint32_t Mask) {
  const uint32_t Value = MmioRead32(Register);
  MmioWrite32(Register, Value | Mask);
}

void UsbDbgRegClear(uint64_t Register, uint32_t Mask) {
  const uint32_t Value = MmioRead32(Register);
  MmioWrite32(Register, Value & ~Mask);
}

EFI_STATUS UsbDbgInit() {
  mUsbDbgDead = false;
  mUsbDbgBusy = false;
  return EfiSuccess;
}

uint64_t UsbDbgWrite(const uint8_t* Buffer, uint64_t NumberOfBytes) {
  // A null buffer has nothing to send; only an empty write may come without one.
  if (mUsbDbgDead || mUsbDbgBusy || (Buffer == nullptr && NumberOfBytes != 0)) {
    return 0;
  }
  mUsbDbgBusy = true;
  uint64_t Remaining = NumberOfBytes;
  UsbDbgOut(Buffer, &Remaining);
  mUsbDbgBusy = false;
  return NumberOfBytes - Remaining;
}

void UsbDbgOut(const uint8_t* Buffer, uint64_t* Remaining) {
  const uint32_t Bar = PciPortRead32(MemoryBaseAddress);
  if (Bar == MemoryBaseUnassigned || Bar == MemoryBaseAbsent) {
    return;
  }
  const uint16_t Command = PciPortRead16(CommandAddress);
  if (!ConfigCommand::MemorySpaceEnable::IsSet(Command)) {
    PciPortWrite32(CommandAddress, uint32_t{ConfigCommand::MemorySpaceEnable::Insert(Command, 1)});
  }
  const uint32_t Location = Bar + HandleLocation;
  const uint32_t Handle = MmioRead32(Location);
  // No record to write through; the location still gets its value back.
  if (Handle != 0) {
    const uint16_t Offset = MmioRead16(Handle + HandleRegBlockOffset::Offset);
    const uint32_t RegBlock = Bar + Offset;
    MmioWrite64(Handle + HandleRegBlock::Offset, RegBlock);
    // The one place a failed packet's status ends.
    NoteFailure(UsbDbgSend(Handle, Buffer, Remaining));
  }
  // Only after the send: the packet data share these bytes when the block sits at Bar + 0xA0.
  MmioWrite32(Location, Handle);
}

EFI_STATUS UsbDbgSend(uint64_t Handle, const uint8_t* Buffer, uint64_t* Remaining) {
  const uint8_t Ready = MmioRead8(Handle + HandleReadyFlag::Offset);
  if (Ready != HandleReady) {
    return EfiSuccess;
  }
  const uint64_t RegBlock = MmioRead64(Handle + HandleRegBlock::Offset);
  MmioWrite8(RegBlock + DeviceAddressReg::Offset, DebugDeviceAddress);
  const uint8_t Endpoint = MmioRead8(Handle + HandleOutEndpoint::Offset);
  MmioWrite8(RegBlock + EndpointReg::Offset, Endpoint);

  while (*Remaining != 0) {
    const uint64_t Length = *Remaining <= MaxPacketBytes ? *Remaining : MaxPacketBytes;
    const uint8_t Toggle = MmioRead8(Handle + HandleOutToggle::Offset);
    const EFI_STATUS Status =
        UsbDbgPacket(Handle, Buffer, Length, PacketTimeOutPasses, PidOut, Toggle);
    if (EfiIsError(Status)) {
      return Status;
    }
    MmioWrite8(Handle + HandleOutToggle::Offset, FlipToggle(Toggle));
    *Remaining -= Length;
    Buffer += Length;
  }

  // Its failure costs this write nothing, but is reported like any other packet's: a port that
  // times out on an empty packet takes no more text.
  const uint8_t Toggle = MmioRead8(Handle + HandleOutToggle::Offset);
  const EFI_STATUS Status = UsbDbgPacket(Handle, Buffer, 0, PacketTimeOutPasses, PidOut, Toggle);
  if (!EfiIsError(Status)) {
    MmioWrite8(Handle + HandleOutToggle::Offset, FlipToggle(Toggle));
  }
  return Status;
}

EFI_STATUS UsbDbgPacket(uint64_t Handle, const uint8_t* Data, uint64_t Length, uint64_t TimeOut,
                        uint8_t TokenPid, uint8_t Toggle) {
  uint32_t Retries = PacketErrorRetries;
  const uint64_t RegBlock = MmioRead64(Handle + HandleRegBlock::Offset);
  const uint64_t Control = RegBlock + ControlStatus::Offset;

  MmioWrite8(RegBlock + TokenPidReg::Offset, TokenPid);
  MmioWrite8(RegBlock + SendPidReg::Offset, Toggle != 0 ? PidData1 : PidData0);
  for (uint64_t Index = 0; Index < Length; ++Index) {
    MmioWrite8(RegBlock + DataBuffer + Index, Data[Index]);
  }
  UsbDbgRegClear(Control, ControlStatus::DataLength::Mask);
  UsbDbgRegSet(Control, ControlStatus::DataLength::Place(static_cast<uint32_t>(Length)));

  while (TimeOut != 0 && Retries != 0) {
    UsbDbgRegSet(Control, ControlStatus::Write::Mask);
    UsbDbgRegSet(Control, ControlStatus::Go::Mask);
    if (!WaitDone(Control)) {
      return EfiTimeout;
    }
    if (UsbDbgRegTest(Control, ControlStatus::Error::Mask)) {
      --Retries;
    } else {
      const uint8_t Handshake = MmioRead8(RegBlock + ReceivedPidReg::Offset);
      if (Handshake == PidAck || Handshake == PidNyet) {
        return EfiSuccess;
      }
      PmTimerDelayUs(RetryDelayUs);
    }
    --TimeOut;
  }
  return Retries == 0 ? EfiDeviceError : EfiTimeout;
}
