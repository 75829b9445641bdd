// Placeholder until the USB debug port lands; the default build never calls it.
#include "Library/Console/UsbDebugPort.h"

EFI_STATUS UsbDbgInit() {
  return EfiSuccess;
}
uint64_t UsbDbgWrite(const uint8_t*, uint64_t NumberOfBytes) {
  return NumberOfBytes;
}
