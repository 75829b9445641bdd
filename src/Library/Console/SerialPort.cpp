// 16550 UART: line format and divisor once at start-up, then bytes one at a time.
#include "Library/Console/SerialPort.h"

#include "BuildSettings.h"
#include "Library/Base/RegisterAccess.h"

namespace {

// Register offsets from the UART's base port.
constexpr uint16_t UartTransmitHolding = 0; // divisor latch low while DLAB is set
constexpr uint16_t UartDivisorLow = 0;
constexpr uint16_t UartDivisorHigh = 1;
constexpr uint16_t UartLineControl = 3;
constexpr uint16_t UartLineStatus = 5;

// Line control fields.
constexpr uint8_t LineControlDataBitsBase = 5;
constexpr uint8_t LineControlStopShift = 2;
constexpr uint8_t LineControlParityShift = 3;
constexpr uint8_t LineControlBreakShift = 6;
constexpr uint8_t LineControlDlab = 0x80;

constexpr uint8_t LineStatusTransmitEmpty = 0x20;

// Divisor 1 runs the line at this rate.
constexpr uint64_t UartClockBaud = 115200;
constexpr uint64_t ByteMask = 0xFF;
constexpr uint32_t ByteShift = 8;

uint16_t mUartBase = Settings::UartInitBase;
uint64_t mUartBaud = Settings::UartInitBaud;
uint8_t mUartDataBits = Settings::UartInitDataBits;
uint8_t mUartStopField = Settings::UartInitStopField;
uint8_t mUartParity = Settings::UartInitParity;
uint8_t mUartBreak = Settings::UartInitBreak;

// Line-status reads before a transmitter that never empties is given up. At 115200 baud a byte of
// 8 data and 2 stop bits is 11 bit times, about 95 us, and one read over LPC takes about 1 us, so
// a working UART shows the holding register empty within about 100 reads. 10000 reads (about
// 10 ms, over 100 byte times) is never reached by a UART that is still sending.
constexpr uint32_t TransmitEmptyPollBound = 10000;

// Set once the bound expired: the rest of the boot's bytes are dropped at once, so a dead UART
// costs one bound per boot rather than one per byte.
bool mUartDead = false;

bool WaitForTransmitEmpty() {
  for (uint32_t Polls = 0; Polls < TransmitEmptyPollBound; ++Polls) {
    if ((IoRead8(Settings::SerialPortBase + UartLineStatus) & LineStatusTransmitEmpty) != 0) {
      return true;
    }
  }
  return false;
}

} // namespace

EFI_STATUS UartLineInit() {
  const uint8_t LineControl = static_cast<uint8_t>(
      (mUartDataBits - LineControlDataBitsBase) | (mUartStopField << LineControlStopShift) |
      (mUartParity << LineControlParityShift) | (mUartBreak << LineControlBreakShift));
  const uint64_t Divisor = UartClockBaud / mUartBaud;
  mUartDead = false;

  IoWrite8(mUartBase + UartLineControl, LineControl | LineControlDlab);
  IoWrite8(mUartBase + UartDivisorHigh, static_cast<uint8_t>((Divisor >> ByteShift) & ByteMask));
  IoWrite8(mUartBase + UartDivisorLow, static_cast<uint8_t>(Divisor & ByteMask));
  IoWrite8(mUartBase + UartLineControl, LineControl);
  return EfiSuccess;
}

uint64_t UartWriteBytes(const uint8_t* Buffer, uint64_t NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  for (uint64_t Index = 0; Index < NumberOfBytes && !mUartDead; Index++) {
    if (!WaitForTransmitEmpty()) {
      mUartDead = true;
      break;
    }
    IoWrite8(Settings::SerialPortBase + UartTransmitHolding, Buffer[Index]);
  }
  return NumberOfBytes;
}
