// Debug text through the EHCI controller's debug port, using the handle an earlier boot phase left.
// Handles are physical addresses of that record: its fields are reached as memory, like hardware.
#pragma once

#include "src/Include/Uefi.h"

EFI_STATUS UsbDbgInit();
// Returns the bytes the debug device took; no caller reads it.
uint64_t UsbDbgWrite(const uint8_t* Buffer, uint64_t NumberOfBytes);

// The layers below the write, one per step: find controller and handle, send a text, send a packet.
// A packet's status goes up by return value only; UsbDbgOut, where it ends, decides what a failure
// means for later writes.
void UsbDbgOut(const uint8_t* Buffer, uint64_t* Remaining);
// Success, or the status of the first packet that failed (the closing empty packet included).
[[nodiscard]] EFI_STATUS UsbDbgSend(uint64_t Handle, const uint8_t* Buffer, uint64_t* Remaining);
// Success, time-out or device error.
[[nodiscard]] EFI_STATUS UsbDbgPacket(uint64_t Handle, const uint8_t* Data, uint64_t Length,
                                      uint64_t TimeOut, uint8_t TokenPid, uint8_t Toggle);

// Register helpers on one 32-bit register of the debug-port block.
[[nodiscard]] bool UsbDbgRegTest(uint64_t Register, uint32_t Mask);
void UsbDbgRegSet(uint64_t Register, uint32_t Mask);
void UsbDbgRegClear(uint64_t Register, uint32_t Mask);
