// The build settings as the built driver carries them: one record a tool can find in an image by
// its signature, and read back in the hosted build by its name. Its layout is fixed (little-endian,
// no padding) so a tool built from other sources still reads it.
#pragma once

#include <stdint.h>

constexpr char BuildSettingsSignature[8] = {'K', 'o', 'r', 'r', 'i', 'n', 'B', 'S'};
constexpr uint16_t BuildSettingsRecordVersion = 1;

struct BuildSettingsRecord {
  char Signature[8];
  uint16_t Version;
  uint16_t Size; // of the whole record, signature included
  uint32_t UartInitBaud;
  uint64_t PciExpressBase;
  uint32_t MinimumFirmwareRevision;
  uint32_t UnloadImageCount;
  uint32_t PrintLevelMask;
  uint32_t FixedPrintLevelMask;
  uint16_t AcpiIoBase;
  uint16_t SerialPortBase;
  uint16_t UartInitBase;
  uint8_t UartInitDataBits;
  uint8_t UartInitStopField;
  uint8_t UartInitParity;
  uint8_t UartInitBreak;
  uint8_t SerialConsoleOutput;
  uint8_t UsbDebugOutput;
  uint8_t UsbControllerBus;
  uint8_t UsbControllerDevice;
  uint8_t UsbControllerFunction;
  uint8_t DebugPropertyMask;
};

static_assert(sizeof(BuildSettingsRecord) == 56, "the record's layout is fixed");

// This build's record. The image's link keeps it although no code reads it.
extern "C" const BuildSettingsRecord KorrinBuildSettings;
