// The 16550 UART layer: line set-up and byte output.
#pragma once

#include "Uefi.h"

EFI_STATUS UartLineInit();
// Zero for a null buffer, else NumberOfBytes.
uint64_t UartWriteBytes(const uint8_t* Buffer, uint64_t NumberOfBytes);
