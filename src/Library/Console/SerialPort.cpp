// 16550 UART: line format and divisor once at start-up, then bytes one at a time.
#include "src/Library/Console/SerialPort.h"

#include "src/Include/BuildSettings.h"
#include "src/Library/Base/RegisterAccess.h"
#include "src/Library/Base/RegisterField.h"

namespace {

// Registers, offsets from the UART's base port.
struct TransmitHolding : Register<uint8_t, 0> {}; // divisor latch low while DLAB is set
struct DivisorLow : Register<uint8_t, 0> {};
struct DivisorHigh : Register<uint8_t, 1> {};
struct LineControl : Register<uint8_t, 3> {
  using WordLength = Field<1, 0>; // data bits - 5
  using StopBits = Bit<2>;
  using Parity = Field<5, 3>;
  using Break = Bit<6>;
  using DivisorLatchAccess = Bit<7>;
};
struct LineStatus : Register<uint8_t, 5> {
  using TransmitHoldingEmpty = Bit<5>;
};

constexpr uint8_t WordLengthBase = 5;

constexpr uint64_t ByteMask = 0xFF;
constexpr uint32_t ByteShift = 8;

uint16_t mUartBase = Settings::UartInitBase;
uint64_t mUartBaud = Settings::UartInitBaud;
uint8_t mUartDataBits = Settings::UartInitDataBits;
uint8_t mUartStopField = Settings::UartInitStopField;
uint8_t mUartParity = Settings::UartInitParity;
uint8_t mUartBreak = Settings::UartInitBreak;

// Set once the bound expired: the rest of the boot's bytes are dropped at once, so a dead UART
// costs one bound per boot rather than one per byte.
bool mUartDead = false;

// The divisor latch's value: 115200 / baud, whole, and within 16 bits for any baud from 2 up.
uint16_t LineDivisor() {
  return static_cast<uint16_t>(UartClockBaud / mUartBaud);
}

// The wait follows the line the driver programs.
[[nodiscard]] bool WaitForTransmitEmpty() {
  const uint32_t Bound = TransmitEmptyPollBound(LineDivisor());
  for (uint32_t Polls = 0; Polls < Bound; ++Polls) {
    if (LineStatus::TransmitHoldingEmpty::IsSet(
            IoRead8(Settings::SerialPortBase + LineStatus::Offset))) {
      return true;
    }
  }
  return false;
}

} // namespace

EFI_STATUS UartLineInit() {
  const uint8_t Format =
      LineControl::WordLength::Place(static_cast<uint8_t>(mUartDataBits - WordLengthBase)) |
      LineControl::StopBits::Place(mUartStopField) | LineControl::Parity::Place(mUartParity) |
      LineControl::Break::Place(mUartBreak);
  const uint16_t Divisor = LineDivisor();
  mUartDead = false;

  IoWrite8(mUartBase + LineControl::Offset,
           Format | LineControl::DivisorLatchAccess::Constant<1>());
  IoWrite8(mUartBase + DivisorHigh::Offset,
           static_cast<uint8_t>((Divisor >> ByteShift) & ByteMask));
  IoWrite8(mUartBase + DivisorLow::Offset, static_cast<uint8_t>(Divisor & ByteMask));
  IoWrite8(mUartBase + LineControl::Offset, Format);
  return EfiSuccess;
}

uint64_t UartWriteBytes(const uint8_t* Buffer, uint64_t NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  if (mUartDead) {
    return NumberOfBytes;
  }
  for (uint64_t Index = 0; Index < NumberOfBytes; Index++) {
    if (!WaitForTransmitEmpty()) {
      mUartDead = true;
      break;
    }
    IoWrite8(Settings::SerialPortBase + TransmitHolding::Offset, Buffer[Index]);
  }
  return NumberOfBytes;
}
