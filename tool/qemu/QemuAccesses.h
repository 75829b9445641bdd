// What QEMU's own log shows of the driver when it prints nothing: every access to the
// configuration window (nothing answers there on q35, so QEMU logs each as a guest error, with
// its direction, address and size, but no value) and the UART register writes QEMU traces with
// their values, from the first window access until the firmware's serial driver starts (it
// probes the scratch register first, which the driver never writes) or, on a boot that ended in
// the firmware's exception report, until the driver's last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim::qemu {

struct DriverAccesses {
  std::vector<std::string> lines; // as QEMU logged them, in order
  size_t windowReads = 0;
  size_t windowWrites = 0;
  size_t uartWrites = 0;
  size_t uartBytesSent = 0; // writes to the transmit register (divisor latch off)
};

// The -d items and trace events that make QEMU log them into `logPath`.
std::vector<std::string> AccessLogArguments(const std::string& logPath);

// `reportAfter`: the boot ended in the firmware's exception report after that many bytes of the
// driver's text (non-zero); the UART writes after the last of them are the report's.
DriverAccesses ReadDriverAccesses(std::string_view log, uint64_t windowBase, uint64_t windowSize,
                                  size_t reportAfter = 0);

} // namespace sim::qemu
