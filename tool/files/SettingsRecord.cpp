/*
 * Finds build settings records inside arbitrary bytes and writes one record out as configure
 * options. The search goes by signature, then keeps a candidate only if its version and size match
 * this build's structure, so the text step can read each field by name. The two halves share no
 * state: a caller may print records found in an image or one obtained elsewhere.
 */
#include "tool/files/SettingsRecord.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace sim::files {

static_assert(std::endian::native == std::endian::little, "the record is read as it is laid out");

std::vector<BuildSettingsRecord> FindSettingsRecords(std::string_view bytes) {
  const std::string_view signature(BuildSettingsSignature, sizeof BuildSettingsSignature);
  std::vector<BuildSettingsRecord> records;
  // The search resumes one byte past each hit, not past the record, so a chance signature cannot
  // hide a real record that overlaps it.
  for (size_t at = bytes.find(signature); at != std::string_view::npos;
       at = bytes.find(signature, at + 1)) {
    // Hits come in rising order, so when one has too few bytes left for a record, so has any later
    // one.
    if (bytes.size() - at < sizeof(BuildSettingsRecord)) {
      break;
    }
    // Copied out because a hit can stand at any address, aligned or not.
    BuildSettingsRecord record;
    std::memcpy(&record, bytes.data() + at, sizeof record);
    if (record.Version == BuildSettingsRecordVersion && record.Size == sizeof record) {
      records.push_back(record);
    }
  }
  return records;
}

namespace {

void Line(std::string& text, const char* name, uint64_t value) {
  // The longest name passed below has 32 characters; with =0x, 16 digits, the newline and the
  // terminator that makes 53 bytes.
  char line[96];
  std::snprintf(line, sizeof line, "%s=0x%llX\n", name, static_cast<unsigned long long>(value));
  text += line;
}

void Switch(std::string& text, const char* name, uint8_t value) {
  text += std::string(name) + (value != 0 ? "=ON\n" : "=OFF\n");
}

} // namespace

std::string SettingsText(const BuildSettingsRecord& r) {
  std::string text;
  Line(text, "KORRIN_PCI_EXPRESS_BASE", r.PciExpressBase);
  Line(text, "KORRIN_ACPI_IO_BASE", r.AcpiIoBase);
  Line(text, "KORRIN_SERIAL_PORT_BASE", r.SerialPortBase);
  Line(text, "KORRIN_UART_INIT_BASE", r.UartInitBase);
  Line(text, "KORRIN_UART_INIT_BAUD", r.UartInitBaud);
  Line(text, "KORRIN_UART_INIT_DATA_BITS", r.UartInitDataBits);
  Line(text, "KORRIN_UART_INIT_STOP_FIELD", r.UartInitStopField);
  Line(text, "KORRIN_UART_INIT_PARITY", r.UartInitParity);
  Line(text, "KORRIN_UART_INIT_BREAK", r.UartInitBreak);
  Switch(text, "KORRIN_SERIAL_CONSOLE_OUTPUT", r.SerialConsoleOutput);
  Switch(text, "KORRIN_USB_DEBUG_OUTPUT", r.UsbDebugOutput);
  Line(text, "KORRIN_USB_CONTROLLER_BUS", r.UsbControllerBus);
  Line(text, "KORRIN_USB_CONTROLLER_DEVICE", r.UsbControllerDevice);
  Line(text, "KORRIN_USB_CONTROLLER_FUNCTION", r.UsbControllerFunction);
  Line(text, "KORRIN_MINIMUM_FIRMWARE_REVISION", r.MinimumFirmwareRevision);
  Line(text, "KORRIN_DEBUG_PROPERTY_MASK", r.DebugPropertyMask);
  Line(text, "KORRIN_PRINT_LEVEL_MASK", r.PrintLevelMask);
  Line(text, "KORRIN_FIXED_PRINT_LEVEL_MASK", r.FixedPrintLevelMask);
  return text;
}

} // namespace sim::files
