// The settings this driver was built with, carried in the image for tools to read back.
#include "src/Include/BuildSettingsRecord.h"

#include "src/Include/BuildSettings.h"

// The initialiser is positional, so its order has to match the record's members: a setting added
// or moved in the struct moves here too. The size comes from sizeof and follows the layout by
// itself, while the version is a separate constant. The two output switches are stored as bytes, 1
// or 0. With extern "C" the const object keeps external linkage and an unmangled symbol name.
extern "C" const BuildSettingsRecord KorrinBuildSettings = {
    {BuildSettingsSignature[0], BuildSettingsSignature[1], BuildSettingsSignature[2],
     BuildSettingsSignature[3], BuildSettingsSignature[4], BuildSettingsSignature[5],
     BuildSettingsSignature[6], BuildSettingsSignature[7]},
    BuildSettingsRecordVersion,
    sizeof(BuildSettingsRecord),
    static_cast<uint32_t>(Settings::UartInitBaud),
    Settings::PciExpressBase,
    Settings::MinimumFirmwareRevision,
    Settings::UnloadImageCount,
    Settings::PrintLevelMask,
    Settings::FixedPrintLevelMask,
    Settings::AcpiIoBase,
    Settings::SerialPortBase,
    Settings::UartInitBase,
    Settings::UartInitDataBits,
    Settings::UartInitStopField,
    Settings::UartInitParity,
    Settings::UartInitBreak,
    Settings::SerialConsoleOutput ? uint8_t{1} : uint8_t{0},
    Settings::UsbDebugOutput ? uint8_t{1} : uint8_t{0},
    Settings::UsbControllerBus,
    Settings::UsbControllerDevice,
    Settings::UsbControllerFunction,
    Settings::DebugPropertyMask,
};
