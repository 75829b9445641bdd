// Debug text goes to the UART first, then to the USB debug port when the build enables it.
#include "src/Library/Console/DebugConsole.h"

#include "src/Include/BuildSettings.h"
#include "src/Library/Console/SerialPort.h"
#include "src/Library/Console/UsbDebugPort.h"

EFI_STATUS DebugConsoleInit() {
  // The UART is set up even when serial output is off, so the line is sane for anyone else.
  UartLineInit();
  if constexpr (Settings::UsbDebugOutput) {
    UsbDbgInit();
  }
  return EfiSuccess;
}

uint64_t DebugConsoleWrite(const uint8_t* Buffer, uint64_t NumberOfBytes) {
  if constexpr (Settings::SerialConsoleOutput) {
    UartWriteBytes(Buffer, NumberOfBytes);
  }
  if constexpr (Settings::UsbDebugOutput) {
    UsbDbgWrite(Buffer, NumberOfBytes);
  }
  return 0;
}
