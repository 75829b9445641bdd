// The 16550 UART layer: line set-up and byte output.
#pragma once

#include "src/Include/Uefi.h"

// Divisor 1 runs the line at this rate: the divisor latch holds UartClockBaud / baud.
constexpr uint64_t UartClockBaud = 115200;

// Also gives a UART found dead before another chance: each boot's console starts alive.
EFI_STATUS UartLineInit();
// Zero for a null buffer, else NumberOfBytes, also when a dead UART dropped them: the callers
// have nowhere else to send the text.
uint64_t UartWriteBytes(const uint8_t* Buffer, uint64_t NumberOfBytes);
