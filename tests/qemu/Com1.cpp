/*
 * Writes text and numbers to the serial port by polling. Strings, hexadecimal and decimal values
 * all go through one byte writer, which waits for the transmitter to empty before each character.
 */
#include "tests/qemu/Com1.h"

#include "src/Include/Hardware.h"

namespace {

constexpr uint16_t Com1Base = 0x3F8;
constexpr uint16_t TransmitHolding = Com1Base + 0;
constexpr uint16_t LineStatus = Com1Base + 5;
constexpr uint8_t LineStatusTransmitEmpty = 0x20;

void Com1WriteByte(char Byte) {
  while ((HwIoRead8(LineStatus) & LineStatusTransmitEmpty) == 0) {
    HwCpuPause();
  }
  HwIoWrite8(TransmitHolding, static_cast<uint8_t>(Byte));
}

} // namespace

void Com1Write(const char* Text) {
  for (; *Text != '\0'; ++Text) {
    Com1WriteByte(*Text);
  }
}

void Com1WriteHex64(uint64_t Value) {
  constexpr char Digits[] = "0123456789ABCDEF";
  for (int Shift = 60; Shift >= 0; Shift -= 4) {
    Com1WriteByte(Digits[(Value >> Shift) & 0xF]);
  }
}

void Com1WriteDecimal(uint32_t Value) {
  // Ten digits hold the largest value, 4294967295. They come out lowest first, so the second loop
  // sends them backwards.
  char Text[11];
  int Length = 0;
  do {
    Text[Length++] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Length > 0) {
    Com1WriteByte(Text[--Length]);
  }
}
