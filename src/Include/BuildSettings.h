// Build-time settings, fixed when the driver is built. A variant build overrides one through a
// compile definition; nothing here changes at run time.
#pragma once

#include <stdint.h>

#ifndef KORRIN_SERIAL_CONSOLE_OUTPUT
#define KORRIN_SERIAL_CONSOLE_OUTPUT 1
#endif

#ifndef KORRIN_USB_DEBUG_OUTPUT
#define KORRIN_USB_DEBUG_OUTPUT 0
#endif

#ifndef KORRIN_DEBUG_PROPERTY_MASK
#define KORRIN_DEBUG_PROPERTY_MASK 0x17
#endif

namespace Settings {

constexpr uint64_t PciExpressBase = 0xE0000000;
constexpr uint16_t AcpiIoBase = 0x400;
constexpr uint16_t SerialPortBase = 0x3F8;

constexpr uint16_t UartInitBase = 0x3F8;
constexpr uint64_t UartInitBaud = 115200;
constexpr uint8_t UartInitDataBits = 8;
constexpr uint8_t UartInitStopField = 1;
constexpr uint8_t UartInitParity = 0;
constexpr uint8_t UartInitBreak = 0;

constexpr bool SerialConsoleOutput = KORRIN_SERIAL_CONSOLE_OUTPUT != 0;
constexpr bool UsbDebugOutput = KORRIN_USB_DEBUG_OUTPUT != 0;

constexpr uint8_t UsbControllerBus = 0;
constexpr uint8_t UsbControllerDevice = 26;
constexpr uint8_t UsbControllerFunction = 0;

constexpr uint32_t MinimumFirmwareRevision = 0;
constexpr uint32_t UnloadImageCount = 0;

constexpr uint8_t DebugPropertyMask = KORRIN_DEBUG_PROPERTY_MASK;
constexpr uint32_t PrintLevelMask = 0x803805C6;
constexpr uint32_t FixedPrintLevelMask = 0xFFFFFFFF;

} // namespace Settings
