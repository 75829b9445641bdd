#include "tool/qemu/QemuAccesses.h"

#include <cstdlib>
#include <utility>

namespace sim::qemu {

namespace {

// QEMU 7's words for an access nothing decodes, and its trace of a 16550 register write.
constexpr std::string_view InvalidRead = "Invalid read at addr 0x";
constexpr std::string_view InvalidWrite = "Invalid write at addr 0x";
constexpr std::string_view SerialWrite = "serial_write write addr 0x";
constexpr std::string_view SerialValue = " val 0x";

constexpr unsigned LineControl = 3;
constexpr unsigned Scratch = 7;
constexpr unsigned DivisorLatch = 0x80;

bool Hex(std::string_view text, uint64_t& value) {
  const std::string digits(text.substr(0, text.find_first_not_of("0123456789abcdefABCDEF")));
  if (digits.empty()) {
    return false;
  }
  value = std::strtoull(digits.c_str(), nullptr, 16);
  return true;
}

struct Uart {
  unsigned offset = 0;
  unsigned value = 0;
};

bool ParseUart(std::string_view line, Uart& write) {
  const size_t at = line.find(SerialWrite);
  if (at == std::string_view::npos) {
    return false;
  }
  const std::string_view rest = line.substr(at + SerialWrite.size());
  const size_t value = rest.find(SerialValue);
  uint64_t offset = 0;
  uint64_t data = 0;
  if (value == std::string_view::npos || !Hex(rest, offset) ||
      !Hex(rest.substr(value + SerialValue.size()), data)) {
    return false;
  }
  write = {static_cast<unsigned>(offset), static_cast<unsigned>(data)};
  return true;
}

enum class Window { None, Read, Write };

Window ParseWindow(std::string_view line, uint64_t base, uint64_t size) {
  for (const auto& [prefix, kind] :
       {std::pair{InvalidRead, Window::Read}, std::pair{InvalidWrite, Window::Write}}) {
    uint64_t address = 0;
    if (line.rfind(prefix, 0) == 0 && Hex(line.substr(prefix.size()), address) && address >= base &&
        address - base < size) {
      return kind;
    }
  }
  return Window::None;
}

} // namespace

std::vector<std::string> AccessLogArguments(const std::string& logPath) {
  return {"-d", "guest_errors,trace:serial_write", "-D", logPath};
}

DriverAccesses ReadDriverAccesses(std::string_view log, uint64_t windowBase, uint64_t windowSize,
                                  size_t reportAfter) {
  DriverAccesses accesses;
  bool started = false;
  bool latch = false;
  bool firmwareUart = false; // the UART is the firmware's from here on
  for (size_t from = 0; from < log.size();) {
    size_t end = log.find('\n', from);
    end = end == std::string_view::npos ? log.size() : end;
    const std::string_view line = log.substr(from, end - from);
    from = end + 1;
    const Window window = ParseWindow(line, windowBase, windowSize);
    started = started || window != Window::None;
    if (!started) {
      continue;
    }
    Uart uart;
    if (window == Window::Read) {
      ++accesses.windowReads;
    } else if (window == Window::Write) {
      ++accesses.windowWrites;
    } else if (ParseUart(line, uart)) {
      // The firmware's serial driver probes the scratch register first; an exception report
      // follows the driver's last byte.
      firmwareUart = firmwareUart || uart.offset == Scratch ||
                     (reportAfter != 0 && accesses.uartBytesSent == reportAfter);
      if (firmwareUart) {
        continue;
      }
      ++accesses.uartWrites;
      if (uart.offset == LineControl) {
        latch = (uart.value & DivisorLatch) != 0;
      } else if (uart.offset == 0 && !latch) {
        ++accesses.uartBytesSent;
      }
    } else {
      continue;
    }
    accesses.lines.emplace_back(line);
  }
  return accesses;
}

} // namespace sim::qemu
