// The EHCI controller's configuration registers, its debug-port register block, the USB PIDs the
// port sends and expects, and the layout of the handle record the earlier boot phase leaves.
#pragma once

#include <stdint.h>

#include "BuildSettings.h"
#include "Library/Base/RegisterAccess.h"

namespace UsbDebugPort {

// Configuration space of the controller, through ports 0xCF8/0xCFC.
constexpr uint32_t ConfigCommand = 0x04;
constexpr uint32_t ConfigMemoryBase = 0x10;
constexpr uint16_t CommandMemorySpaceEnable = 0x02;
constexpr uint32_t CommandAddress =
    PciAddress(Settings::UsbControllerBus, Settings::UsbControllerDevice,
               Settings::UsbControllerFunction, ConfigCommand);
constexpr uint32_t MemoryBaseAddress =
    PciAddress(Settings::UsbControllerBus, Settings::UsbControllerDevice,
               Settings::UsbControllerFunction, ConfigMemoryBase);

// A memory base nothing can decode: never assigned, or no controller answering at all.
constexpr uint32_t MemoryBaseUnassigned = 0x00000000;
constexpr uint32_t MemoryBaseAbsent = 0xFFFFFFFF;

// Register space: where the earlier phase keeps the 32-bit address of the handle record.
constexpr uint32_t HandleLocation = 0xA8;

// Debug-port register block, offsets from the handle's RegBlock.
constexpr uint64_t ControlStatus = 0x00;
constexpr uint64_t TokenPidReg = 0x04;
constexpr uint64_t SendPidReg = 0x05;
constexpr uint64_t ReceivedPidReg = 0x06;
constexpr uint64_t DataBuffer = 0x08;
constexpr uint64_t EndpointReg = 0x10;
constexpr uint64_t DeviceAddressReg = 0x11;

// Control and status bits.
constexpr uint32_t ControlLengthMask = 0x0000000F;
constexpr uint32_t ControlWrite = 0x00000010;
constexpr uint32_t ControlGo = 0x00000020;
constexpr uint32_t ControlError = 0x00000040;
constexpr uint32_t ControlDone = 0x00010000;

constexpr uint8_t DebugDeviceAddress = 127;

// PID bytes, check bits included.
constexpr uint8_t PidOut = 0xE1;
constexpr uint8_t PidData0 = 0xC3;
constexpr uint8_t PidData1 = 0x4B;
constexpr uint8_t PidAck = 0xD2;
constexpr uint8_t PidNyet = 0x96;

// Handle record fields, offsets from the record's start.
constexpr uint64_t HandleRegBlock = 0x18;       // 64-bit
constexpr uint64_t HandleReadyFlag = 0x20;      // 8-bit
constexpr uint64_t HandleRegBlockOffset = 0x26; // 16-bit
constexpr uint64_t HandleOutEndpoint = 0x2F;    // 8-bit
constexpr uint64_t HandleOutToggle = 0x31;      // 8-bit
constexpr uint8_t HandleReady = 1;
constexpr uint8_t ToggleFlip = 1;

// Per packet.
constexpr uint64_t MaxPacketBytes = 8;
constexpr uint64_t PacketTimeOutPasses = 1000000;
constexpr uint32_t PacketErrorRetries = 3;
constexpr uint64_t RetryDelayUs = 1;

// Status reads before a transaction that never reports done is given up. A transaction on the
// debug port takes a few microseconds and one register read at least 100 ns, so a healthy port
// is done within a few dozen reads; 100000 reads is at least 10 ms, far past any real transfer.
constexpr uint32_t DoneReadBound = 100000;

} // namespace UsbDebugPort
