/*
 * Boils a boot's result down to the text shown to the user. Summary picks the console output that
 * kept more of the driver's text, reads the chosen table and the record count out of it, and falls
 * back on the mailbox's write count when every output died. Two lines are written for any boot;
 * the rest are added only when their counter or state calls for them. The searches depend on the
 * exact wording of the driver's DebugPrint calls, so the two must change together.
 */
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
  // Each search resumes just past the previous match, so a line is counted once and the loop ends
  // at the first miss.
  size_t count = 0;
  for (size_t at = consoleText.find(RegisterLine); at != std::string::npos;
       at = consoleText.find(RegisterLine, at + RegisterLine.size())) {
    ++count;
  }
  return count;
}

// A message ends with the one empty packet its write sends last.
size_t Messages(const std::vector<UsbPacket>& packets) {
  size_t count = 0;
  for (const UsbPacket& packet : packets) {
    count += packet.bytes.empty() ? 1 : 0;
  }
  return count;
}

// Looks only at the last answer: none at all means the port was not used, which is not dead, and
// Ack and Nyet both count as alive.
bool UsbDead(const BootResult& result) {
  return result.usbLastAnswer && *result.usbLastAnswer != UsbAnswer::Ack &&
         *result.usbLastAnswer != UsbAnswer::Nyet;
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
  // Divisor 1 gives 115200 baud and 12 gives 9600; 0 is shown as 0 rather than divided by.
  const double baud = result.divisor == 0 ? 0 : 115200.0 / result.divisor;
  // The driver's text from whichever output kept it: a dead UART leaves it to the debug port.
  const std::string& console = result.usb.size() > result.uart.size() ? result.usb : result.uart;
  // Every output dead: the text is gone, but the mailbox still counts the records written.
  const bool consoleLost =
      result.uartPollsSinceLastByte != 0 && (result.usbTransactions == 0 || UsbDead(result));
  // "none" is a finding only if the text survived. With the console lost, the missing heading
  // proves nothing, so the table becomes "unknown".
  std::string table = SelectedTable(console);
  if (consoleLost && table == "none") {
    table = "unknown";
  }
  const size_t records =
      consoleLost ? static_cast<size_t>(result.writeCommands) : RecordsReported(console);
  // Reused for each line below. snprintf cuts a longer line at 511 characters, which matters for
  // the fault text, whose length is not bounded here.
  char text[512];
  // The bad-command suffix comes from a temporary string that lives until this call ends; taking
  // its c_str() into a variable beforehand would leave a dangling pointer. Time goes from
  // nanoseconds to milliseconds, so 2500000 prints as 2.500.
  std::snprintf(text, sizeof text,
                "korrin-sim: table %s, %zu records programmed, %llu mailbox accesses%s\n"
                "korrin-sim: %zu bytes on the serial line, %.1f ms at %.0f baud "
                "(%.1f bits per byte); model time %.3f ms, %llu accesses\n",
                table.c_str(), records, static_cast<unsigned long long>(result.mailboxAccesses),
                result.badCommands.empty()
                    ? ""
                    : (", " + std::to_string(result.badCommands.size()) + " bad commands").c_str(),
                result.uart.size(), result.serialSeconds * MsPerSecond, baud,
                result.serialBitsPerByte,
                static_cast<double>(result.timeNs) / NsPerSecond * MsPerSecond,
                static_cast<unsigned long long>(result.accesses));
  std::string summary = text;
  if (result.usbTransactions != 0) {
    std::snprintf(text, sizeof text,
                  "korrin-sim: debug port took %zu bytes in %zu packets (%zu messages) of %llu "
                  "transactions\n",
                  result.usb.size(), result.usbPackets.size(), Messages(result.usbPackets),
                  static_cast<unsigned long long>(result.usbTransactions));
    summary += text;
  }
  if (result.uartPollsSinceLastByte != 0) {
    std::snprintf(text, sizeof text,
                  "korrin-sim: uart dead after %zu bytes (%llu line-status polls, no byte)\n",
                  result.uart.size(),
                  static_cast<unsigned long long>(result.uartPollsSinceLastByte));
    summary += text;
  }
  if (UsbDead(result)) {
    // UsbDead is true only when usbLastAnswer holds a value, so it can be dereferenced here.
    std::snprintf(text, sizeof text,
                  "korrin-sim: debug port dead after %zu bytes (last transaction: %s)\n",
                  result.usb.size(), AnswerName(*result.usbLastAnswer));
    summary += text;
  }
  if (result.uartLostBytes != 0) {
    std::snprintf(text, sizeof text,
                  "korrin-sim: uart lost %llu bytes written while its holding register was full\n",
                  static_cast<unsigned long long>(result.uartLostBytes));
    summary += text;
  }
  if (!result.usbDiscarded.empty()) {
    std::snprintf(text, sizeof text,
                  "korrin-sim: debug device discarded %zu packets that repeated a data toggle\n",
                  result.usbDiscarded.size());
    summary += text;
  }
  for (const ModelFault& fault : result.modelFaults) {
    std::snprintf(text, sizeof text, "korrin-sim: model fault: %s (%llu times)\n",
                  fault.what.c_str(), static_cast<unsigned long long>(fault.count));
    summary += text;
  }
  if (result.trapped) {
    summary += "korrin-sim: stopped at the breakpoint trap\n";
  }
  return summary;
}

} // namespace sim::tool
