#include "Summary.h"

#include <cstdio>
#include <string_view>

namespace sim::tool {

namespace {

constexpr double NsPerSecond = 1e9;
constexpr double MsPerSecond = 1e3;
constexpr std::string_view RegisterLine = "Output PwrPerf Register:";

// Records as the driver reported them: on a board without the mailbox the commands reach
// nothing, yet each record was still programmed and printed.
size_t RecordsReported(const std::string& consoleText) {
  size_t count = 0;
  for (size_t at = consoleText.find(RegisterLine); at != std::string::npos;
       at = consoleText.find(RegisterLine, at + RegisterLine.size())) {
    ++count;
  }
  return count;
}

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
  std::snprintf(text, sizeof text,
                "korrin-sim: table %s, %zu records programmed, %llu mailbox accesses%s\n"
                "korrin-sim: %zu bytes on the serial line, %.1f ms at %.0f baud "
                "(%.1f bits per byte); model time %.3f ms\n",
                SelectedTable(result.uart).c_str(), RecordsReported(result.uart),
                static_cast<unsigned long long>(result.mailboxAccesses),
                result.badCommands.empty()
                    ? ""
                    : (", " + std::to_string(result.badCommands.size()) + " bad commands").c_str(),
                result.uart.size(), result.serialSeconds * MsPerSecond, baud,
                result.serialBitsPerByte,
                static_cast<double>(result.timeNs) / NsPerSecond * MsPerSecond);
  std::string summary = text;
  if (result.trapped) {
    summary += "korrin-sim: stopped at the breakpoint trap\n";
  }
  return summary;
}

} // namespace sim::tool
