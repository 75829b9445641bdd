// For the tests whose expected accesses spell the default board's addresses or line (the UART at
// 0x3F8 and 115200 baud, the configuration window at 0xE0000000, the controller at 0/26/0, the
// ACPI block at 0x400): on a build configured with other platform settings they skip, and say why.
#pragma once

#include "src/Include/BuildSettings.h"

#include <gtest/gtest.h>

namespace support {

constexpr bool kDefaultPlatformSettings =
    Settings::PciExpressBase == 0xE0000000 && Settings::AcpiIoBase == 0x400 &&
    Settings::SerialPortBase == 0x3F8 && Settings::UartInitBase == 0x3F8 &&
    Settings::UartInitBaud == 115200 && Settings::UartInitDataBits == 8 &&
    Settings::UartInitStopField == 1 && Settings::UartInitParity == 0 &&
    Settings::UartInitBreak == 0 && Settings::UsbControllerBus == 0 &&
    Settings::UsbControllerDevice == 26 && Settings::UsbControllerFunction == 0 &&
    Settings::MinimumFirmwareRevision == 0;

// The driver sets up the UART its text goes to. With the init base apart from it, that UART keeps
// the line it had from power-on, slower than the driver's, and a wait sized for the driver's own
// line may run out before a byte has left.
constexpr bool kTextUartSetUp = Settings::UartInitBase == Settings::SerialPortBase;

} // namespace support

// The test skips, saying why, on a build where `holds` is false.
#define KORRIN_SKIPS_UNLESS(holds, why)                                                            \
  do {                                                                                             \
    if (!(holds)) {                                                                                \
      GTEST_SKIP() << why;                                                                         \
    }                                                                                              \
  } while (false)

#define KORRIN_ASSUMES_DEFAULT_SETTINGS()                                                          \
  KORRIN_SKIPS_UNLESS(support::kDefaultPlatformSettings,                                           \
                      "states the default platform settings' addresses; this build is "            \
                      "configured with others")

#define KORRIN_ASSUMES_THE_TEXT_UART_SET_UP()                                                      \
  KORRIN_SKIPS_UNLESS(support::kTextUartSetUp,                                                     \
                      "takes the serial line for the one the driver programs; this build sets "    \
                      "up a UART at another base")
