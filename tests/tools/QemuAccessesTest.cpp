// The driver's accesses read out of QEMU's log, as `korrin-sim qemu` reports them when the
// driver prints nothing.
#ifdef KORRIN_FIRMWARE_COMMANDS

#include "tool/qemu/QemuAccesses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::qemu::DriverAccesses;
using sim::qemu::ReadDriverAccesses;

constexpr uint64_t Base = 0xE0000000;
constexpr uint64_t Size = 0x10000000;

// The firmware's own probes before the driver, the driver's ACPI decode, its UART set-up (the
// divisor written at offset 0 with the latch on), one byte sent, a mailbox command, then the
// firmware's serial driver.
const char* const Log =
    "Invalid read at addr 0xFED40000, size 1, region '(null)', reason: rejected\n"
    "serial_write write addr 0x00 val 0x41\n"
    "Invalid read at addr 0xE00F8040, size 1, region '(null)', reason: rejected\n"
    "Invalid write at addr 0xE00F8040, size 2, region '(null)', reason: rejected\n"
    "serial_write write addr 0x03 val 0x87\n"
    "serial_write write addr 0x00 val 0x01\n"
    "serial_write write addr 0x03 val 0x07\n"
    "serial_write write addr 0x00 val 0x43\n"
    "Invalid write at addr 0xE00000D0, size 4, region '(null)', reason: rejected\n"
    "Invalid read at addr 0xF0000000, size 4, region '(null)', reason: rejected\n"
    "serial_write write addr 0x07 val 0xaa\n"
    "serial_write write addr 0x03 val 0x87\n"
    "serial_write write addr 0x00 val 0x1b\n";

TEST(QemuAccesses, TakesTheDriversSpanAndCountsOnlyTransmittedBytes) {
  const DriverAccesses accesses = ReadDriverAccesses(Log, Base, Size);
  EXPECT_EQ(accesses.windowReads, 1u);
  EXPECT_EQ(accesses.windowWrites, 2u);
  EXPECT_EQ(accesses.uartWrites, 4u);
  EXPECT_EQ(accesses.uartBytesSent, 1u); // the divisor byte is not one
  ASSERT_EQ(accesses.lines.size(), 7u);
  EXPECT_EQ(accesses.lines.front().substr(0, 36), "Invalid read at addr 0xE00F8040, siz");
  EXPECT_EQ(accesses.lines.back().substr(0, 37), "Invalid write at addr 0xE00000D0, siz");
}

TEST(QemuAccesses, AnExceptionReportAfterTheDriversTextIsNotItsOwn) {
  const std::string log =
      std::string(Log, std::string_view(Log).find("Invalid write at addr 0xE00000D0")) +
      "serial_write write addr 0x03 val 0x87\n"
      "serial_write write addr 0x00 val 0x21\n";
  const DriverAccesses accesses = ReadDriverAccesses(log, Base, Size, 1);
  EXPECT_EQ(accesses.uartWrites, 4u);
  EXPECT_EQ(accesses.uartBytesSent, 1u);
  // Without the report's start the same writes count as the driver's.
  EXPECT_EQ(ReadDriverAccesses(log, Base, Size).uartWrites, 6u);
}

TEST(QemuAccesses, NothingWithoutAWindowAccess) {
  const DriverAccesses accesses = ReadDriverAccesses(
      "serial_write write addr 0x03 val 0x87\n"
      "Invalid read at addr 0xDFFFFFFC, size 4, region '(null)', reason: rejected\n",
      Base, Size);
  EXPECT_TRUE(accesses.lines.empty());
  EXPECT_EQ(accesses.windowReads + accesses.windowWrites + accesses.uartWrites, 0u);
}

} // namespace

#endif
