#include "Summary.h"

#include <cstdio>

namespace sim::tool {

namespace {

constexpr double NsPerSecond = 1e9;
constexpr double MsPerSecond = 1e3;

} // namespace

std::string SelectedTable(const std::string& consoleText) {
  if (consoleText.find("A0/A1 PNP Power & Performance table") != std::string::npos) {
    return "A0/A1";
  }
  if (consoleText.find("Bx PNP Power & Performance table") != std::string::npos) {
    return "Bx";
  }
  return "none";
}

std::string Summary(const BootResult& result) {
  const double baud = result.divisor == 0 ? 0 : 115200.0 / result.divisor;
  char text[512];
  std::snprintf(
      text, sizeof text,
      "korrin-sim: table %s, %llu records programmed, %llu mailbox accesses%s\n"
      "korrin-sim: %zu bytes on the serial line, %.1f ms at %.0f baud "
      "(%.1f bits per byte); model time %.3f ms\n",
      SelectedTable(result.uart).c_str(), static_cast<unsigned long long>(result.writeCommands),
      static_cast<unsigned long long>(result.mailboxAccesses),
      result.badCommands.empty()
          ? ""
          : (", " + std::to_string(result.badCommands.size()) + " bad commands").c_str(),
      result.uart.size(), result.serialSeconds * MsPerSecond, baud, result.serialBitsPerByte,
      static_cast<double>(result.timeNs) / NsPerSecond * MsPerSecond);
  std::string summary = text;
  if (result.trapped) {
    summary += "korrin-sim: stopped at the breakpoint trap\n";
  }
  return summary;
}

} // namespace sim::tool
