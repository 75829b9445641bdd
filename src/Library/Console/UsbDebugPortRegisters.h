// The EHCI controller's configuration registers, its debug-port register block, the USB PIDs the
// port sends and expects, and the layout of the handle record the earlier boot phase leaves.
#pragma once

#include <stdint.h>

#include "src/Library/Base/PciDevices.h"
#include "src/Library/Base/RegisterField.h"

namespace UsbDebugPort {

// Configuration space of the controller, through ports 0xCF8/0xCFC.
struct ConfigCommand : Register<uint16_t, 0x04> {
  using MemorySpaceEnable = Bit<1>;
};
struct ConfigMemoryBase : Register<uint32_t, 0x10> {};
constexpr uint32_t CommandAddress = PciAddress(UsbController, ConfigCommand::Offset);
constexpr uint32_t MemoryBaseAddress = PciAddress(UsbController, ConfigMemoryBase::Offset);

// A memory base nothing can decode: never assigned, or no controller answering at all.
constexpr uint32_t MemoryBaseUnassigned = 0x00000000;
constexpr uint32_t MemoryBaseAbsent = 0xFFFFFFFF;

// Register space: where the earlier phase keeps the 32-bit address of the handle record.
constexpr uint32_t HandleLocation = 0xA8;

// Debug-port register block, offsets from the handle's RegBlock.
struct ControlStatus : Register<uint32_t, 0x00> {
  using DataLength = Field<3, 0>; // bytes in the data buffer
  using Write = Bit<4>;           // an OUT transaction, else IN
  using Go = Bit<5>;              // starts the transaction
  using Error = Bit<6>;           // the transaction failed on the bus
  using Done = Bit<16>;           // the transaction finished
};
struct TokenPidReg : Register<uint8_t, 0x04> {};
struct SendPidReg : Register<uint8_t, 0x05> {};
struct ReceivedPidReg : Register<uint8_t, 0x06> {};
constexpr uint64_t DataBuffer = 0x08; // 8 bytes
struct EndpointReg : Register<uint8_t, 0x10> {};
struct DeviceAddressReg : Register<uint8_t, 0x11> {};

constexpr uint8_t DebugDeviceAddress = 127;

// PID bytes, check bits included.
constexpr uint8_t PidOut = 0xE1;
constexpr uint8_t PidData0 = 0xC3;
constexpr uint8_t PidData1 = 0x4B;
constexpr uint8_t PidAck = 0xD2;
constexpr uint8_t PidNyet = 0x96;

// Handle record fields, offsets from the record's start.
struct HandleRegBlock : Register<uint64_t, 0x18> {};       // the register block's address
struct HandleReadyFlag : Register<uint8_t, 0x20> {};       // text is sent only when ready
struct HandleRegBlockOffset : Register<uint16_t, 0x26> {}; // the block's offset from Bar
struct HandleOutEndpoint : Register<uint8_t, 0x2F> {};
struct HandleOutToggle : Register<uint8_t, 0x31> {}; // zero for DATA0, else DATA1
constexpr uint8_t HandleReady = 1;
constexpr uint8_t ToggleFlip = 1;

// Per packet.
constexpr uint64_t MaxPacketBytes = 8;
constexpr uint64_t PacketTimeOutPasses = 1000000;
constexpr uint32_t PacketErrorRetries = 3;
constexpr uint64_t RetryDelayUs = 1;

// Status reads before a transaction that never reports done is given up. A transaction on the
// debug port takes about a microsecond on the wire, and up to a microframe (125 us) when the
// controller runs it behind other traffic, and one register read at least 100 ns, so a healthy
// port is done within about 1250 reads; 100000 reads is at least 10 ms, far past any real
// transfer.
constexpr uint32_t DoneReadBound = 100000;

} // namespace UsbDebugPort
