// Build-time settings, fixed when the driver is built: cmake/BuildSettings.cmake takes each as a
// cache option, checks it and passes it here as a compile definition. A variant target overrides
// output settings only; nothing here changes at run time.
#pragma once

#include <stdint.h>

#if !defined(KORRIN_PCI_EXPRESS_BASE) || !defined(KORRIN_ACPI_IO_BASE) ||                          \
    !defined(KORRIN_SERIAL_PORT_BASE) || !defined(KORRIN_UART_INIT_BASE) ||                        \
    !defined(KORRIN_UART_INIT_BAUD) || !defined(KORRIN_UART_INIT_DATA_BITS) ||                     \
    !defined(KORRIN_UART_INIT_STOP_FIELD) || !defined(KORRIN_UART_INIT_PARITY) ||                  \
    !defined(KORRIN_UART_INIT_BREAK) || !defined(KORRIN_USB_CONTROLLER_BUS) ||                     \
    !defined(KORRIN_USB_CONTROLLER_DEVICE) || !defined(KORRIN_USB_CONTROLLER_FUNCTION) ||          \
    !defined(KORRIN_MINIMUM_FIRMWARE_REVISION)
#error "the platform settings come from the build (cmake/BuildSettings.cmake)"
#endif

namespace Settings {

// Platform settings: where the board's devices are and how its line runs. The model places its
// devices by these, so they are the same in every variant.
constexpr uint64_t PciExpressBase = KORRIN_PCI_EXPRESS_BASE;
constexpr uint16_t AcpiIoBase = KORRIN_ACPI_IO_BASE;
constexpr uint16_t SerialPortBase = KORRIN_SERIAL_PORT_BASE;

constexpr uint16_t UartInitBase = KORRIN_UART_INIT_BASE;
constexpr uint64_t UartInitBaud = KORRIN_UART_INIT_BAUD;
constexpr uint8_t UartInitDataBits = KORRIN_UART_INIT_DATA_BITS;
constexpr uint8_t UartInitStopField = KORRIN_UART_INIT_STOP_FIELD;
constexpr uint8_t UartInitParity = KORRIN_UART_INIT_PARITY;
constexpr uint8_t UartInitBreak = KORRIN_UART_INIT_BREAK;

constexpr uint8_t UsbControllerBus = KORRIN_USB_CONTROLLER_BUS;
constexpr uint8_t UsbControllerDevice = KORRIN_USB_CONTROLLER_DEVICE;
constexpr uint8_t UsbControllerFunction = KORRIN_USB_CONTROLLER_FUNCTION;

constexpr uint32_t MinimumFirmwareRevision = KORRIN_MINIMUM_FIRMWARE_REVISION;
// Not a build option: a non-zero count registers an unload handler the driver does not have.
constexpr uint32_t UnloadImageCount = 0;

// The same limits the configure step checks, for a definition that did not come through it.
static_assert(PciExpressBase % 0x100000 == 0 && PciExpressBase < (uint64_t{1} << 52),
              "KORRIN_PCI_EXPRESS_BASE: 1 MiB aligned, below 2^52");
static_assert(KORRIN_ACPI_IO_BASE % 0x80 == 0 && KORRIN_ACPI_IO_BASE <= 0xFF80,
              "KORRIN_ACPI_IO_BASE: 128-byte aligned port");
static_assert(KORRIN_SERIAL_PORT_BASE % 8 == 0 && KORRIN_SERIAL_PORT_BASE <= 0xFFF8,
              "KORRIN_SERIAL_PORT_BASE: 8-byte aligned port");
static_assert(KORRIN_UART_INIT_BASE % 8 == 0 && KORRIN_UART_INIT_BASE <= 0xFFF8,
              "KORRIN_UART_INIT_BASE: 8-byte aligned port");
static_assert(UartInitBaud >= 2 && UartInitBaud <= 115200 && 115200 % UartInitBaud == 0,
              "KORRIN_UART_INIT_BAUD: 115200 over a whole 16-bit divisor");
static_assert(KORRIN_UART_INIT_DATA_BITS >= 5 && KORRIN_UART_INIT_DATA_BITS <= 8,
              "KORRIN_UART_INIT_DATA_BITS: 5 to 8 data bits");
static_assert(KORRIN_UART_INIT_STOP_FIELD <= 1, "KORRIN_UART_INIT_STOP_FIELD: a one-bit field");
static_assert(KORRIN_UART_INIT_PARITY <= 7, "KORRIN_UART_INIT_PARITY: a three-bit field");
static_assert(KORRIN_UART_INIT_BREAK <= 1, "KORRIN_UART_INIT_BREAK: a one-bit field");
static_assert(KORRIN_USB_CONTROLLER_BUS <= 255, "KORRIN_USB_CONTROLLER_BUS: a PCI bus");
static_assert(KORRIN_USB_CONTROLLER_DEVICE <= 31, "KORRIN_USB_CONTROLLER_DEVICE: a PCI device");
static_assert(KORRIN_USB_CONTROLLER_FUNCTION <= 7,
              "KORRIN_USB_CONTROLLER_FUNCTION: a PCI function");
static_assert(KORRIN_MINIMUM_FIRMWARE_REVISION <= 0xFFFFFFFF,
              "KORRIN_MINIMUM_FIRMWARE_REVISION: a 32-bit revision");

} // namespace Settings

// Output settings: what the build reports and how an assertion ends. Only the driver's own
// targets define them; the model, built once for every variant, cannot depend on them.
#if defined(KORRIN_SERIAL_CONSOLE_OUTPUT) || defined(KORRIN_USB_DEBUG_OUTPUT) ||                   \
    defined(KORRIN_DEBUG_PROPERTY_MASK) || defined(KORRIN_PRINT_LEVEL_MASK) ||                     \
    defined(KORRIN_FIXED_PRINT_LEVEL_MASK)
#if !defined(KORRIN_SERIAL_CONSOLE_OUTPUT) || !defined(KORRIN_USB_DEBUG_OUTPUT) ||                 \
    !defined(KORRIN_DEBUG_PROPERTY_MASK) || !defined(KORRIN_PRINT_LEVEL_MASK) ||                   \
    !defined(KORRIN_FIXED_PRINT_LEVEL_MASK)
#error "the output settings come from the build together (cmake/BuildSettings.cmake)"
#endif

namespace Settings {

constexpr bool SerialConsoleOutput = KORRIN_SERIAL_CONSOLE_OUTPUT != 0;
constexpr bool UsbDebugOutput = KORRIN_USB_DEBUG_OUTPUT != 0;

constexpr uint8_t DebugPropertyMask = KORRIN_DEBUG_PROPERTY_MASK;
constexpr uint32_t PrintLevelMask = KORRIN_PRINT_LEVEL_MASK;
constexpr uint32_t FixedPrintLevelMask = KORRIN_FIXED_PRINT_LEVEL_MASK;

static_assert(KORRIN_SERIAL_CONSOLE_OUTPUT == 0 || KORRIN_SERIAL_CONSOLE_OUTPUT == 1,
              "KORRIN_SERIAL_CONSOLE_OUTPUT: a switch, 0 or 1");
static_assert(KORRIN_USB_DEBUG_OUTPUT == 0 || KORRIN_USB_DEBUG_OUTPUT == 1,
              "KORRIN_USB_DEBUG_OUTPUT: a switch, 0 or 1");
static_assert(KORRIN_DEBUG_PROPERTY_MASK <= 0xFF, "KORRIN_DEBUG_PROPERTY_MASK: one byte");
static_assert(KORRIN_PRINT_LEVEL_MASK <= 0xFFFFFFFF, "KORRIN_PRINT_LEVEL_MASK: 32 bits");
static_assert(KORRIN_FIXED_PRINT_LEVEL_MASK <= 0xFFFFFFFF,
              "KORRIN_FIXED_PRINT_LEVEL_MASK: 32 bits");

} // namespace Settings
#endif
