#include "Library/Console/SerialPort.h"
#include "Machine.h"
#include "Uart16550.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const sim::Machine& machine) {
  std::vector<std::string> lines;
  for (const sim::Access& access : machine.Trace()) {
    lines.push_back(sim::FormatAccess(access));
  }
  return lines;
}

TEST(UartLineInit, WritesLineControlAndDivisorAndNothingElse) {
  sim::Machine machine;
  sim::Uart16550 uart;
  machine.Attach(uart);
  machine.SetTracing(true);

  EXPECT_EQ(UartLineInit(), EfiSuccess);

  const std::vector<std::string> expected = {
      "io w8 0x03FB 0x87",
      "io w8 0x03F9 0x00",
      "io w8 0x03F8 0x01",
      "io w8 0x03FB 0x07",
  };
  EXPECT_EQ(Lines(machine), expected);
  EXPECT_EQ(uart.Divisor(), 1);
  EXPECT_EQ(uart.LineControl(), 0x07);
  EXPECT_EQ(uart.Transmitted(), "");
}

struct WriteCase {
  const char* name;
  const char* bytes; // null: a null buffer
  uint64_t count;
  uint64_t returned;
  std::vector<std::string> trace;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

const WriteCase kWriteCases[] = {
    {"FourBytesPollBeforeEach",
     "AB\r\n",
     4,
     4,
     {"io r8 0x03FD 0x60", "io w8 0x03F8 0x41", "io r8 0x03FD 0x60", "io w8 0x03F8 0x42",
      "io r8 0x03FD 0x60", "io w8 0x03F8 0x0D", "io r8 0x03FD 0x60", "io w8 0x03F8 0x0A"}},
    // Bytes pass unchanged, a zero byte included: the count decides, not a terminator.
    {"BytesPassUnchanged",
     "\n\0\xFF",
     3,
     3,
     {"io r8 0x03FD 0x60", "io w8 0x03F8 0x0A", "io r8 0x03FD 0x60", "io w8 0x03F8 0x00",
      "io r8 0x03FD 0x60", "io w8 0x03F8 0xFF"}},
    {"ZeroBytesTouchNothing", "A", 0, 0, {}},
    {"NullBufferTouchesNothing", nullptr, 5, 0, {}},
};

class UartWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(UartWrite, PollsLineStatusThenWritesEachByte) {
  const WriteCase& c = GetParam();
  sim::Machine machine;
  sim::Uart16550 uart;
  machine.Attach(uart);
  machine.SetTracing(true);

  EXPECT_EQ(UartWriteBytes(reinterpret_cast<const uint8_t*>(c.bytes), c.count), c.returned);
  EXPECT_EQ(Lines(machine), c.trace);
}

INSTANTIATE_TEST_SUITE_P(Cases, UartWrite, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line status that reports the holding register busy for a few reads before it empties.
class BusyTransmitter : public sim::Device {
public:
  explicit BusyTransmitter(int busyReads) : busyReads_(busyReads) {}
  bool Decodes(sim::Space space, uint64_t address, unsigned) const override {
    return space == sim::Space::Io && (address == 0x3F8 || address == 0x3FD);
  }
  uint64_t Read(sim::Space, uint64_t, unsigned) override {
    if (busyReads_ > 0) {
      --busyReads_;
      return 0x00;
    }
    return 0x20;
  }
  void Write(sim::Space, uint64_t, unsigned, uint64_t) override {}

private:
  int busyReads_;
};

TEST(UartWrite, WaitsForTheHoldingRegisterBeforeWriting) {
  sim::Machine machine;
  BusyTransmitter uart(2);
  machine.Attach(uart);
  machine.SetTracing(true);
  const uint8_t byte = 'K';

  EXPECT_EQ(UartWriteBytes(&byte, 1), 1u);

  const std::vector<std::string> expected = {
      "io r8 0x03FD 0x00",
      "io r8 0x03FD 0x00",
      "io r8 0x03FD 0x20",
      "io w8 0x03F8 0x4B",
  };
  EXPECT_EQ(Lines(machine), expected);
}

} // namespace
