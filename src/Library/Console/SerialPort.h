// The 16550 UART layer: line set-up and byte output.
#pragma once

#include "src/Include/Uefi.h"

// Divisor 1 runs the line at this rate: the divisor latch holds UartClockBaud / baud.
constexpr uint64_t UartClockBaud = 115200;

// Line-status reads before a transmitter that never empties is given up, at divisor 1. At 115200
// baud a byte of 8 data and 2 stop bits is 11 bit times, about 95 us. One read over LPC takes
// about 1 us, so a working UART shows the holding register empty within about 100 reads; on a
// faster bus (an on-die UART, a read of 100 ns) within about 1000. 10000 reads (10 ms over LPC,
// 1 ms on the fast bus, ten byte times and more) is never reached by a UART that is still sending.
constexpr uint32_t TransmitEmptyPollsAtDivisorOne = 10000;

// At divisor D a byte takes D times as long, and a read no longer: the bound is D times the one
// at divisor 1, the same number of byte times on any line.
constexpr uint32_t TransmitEmptyPollBound(uint16_t Divisor) {
  return TransmitEmptyPollsAtDivisorOne * Divisor;
}
static_assert(uint64_t{TransmitEmptyPollsAtDivisorOne} * UINT16_MAX <= UINT32_MAX,
              "the bound at the largest divisor the latch holds fits in 32 bits");

// Also gives a UART found dead before another chance: each boot's console starts alive.
EFI_STATUS UartLineInit();
// Zero for a null buffer, else NumberOfBytes, also when a dead UART dropped them: the callers
// have nowhere else to send the text.
uint64_t UartWriteBytes(const uint8_t* Buffer, uint64_t NumberOfBytes);
