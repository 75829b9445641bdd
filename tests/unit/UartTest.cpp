#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Library/Console/SerialPort.h"
#include "tests/support/Cases.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/UartStartUp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(UartLineInit, WritesLineControlAndDivisorAndNothingElse) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  machine.Attach(uart);
  machine.SetTracing(true);

  EXPECT_EQ(UartLineInit(), EfiSuccess);

  EXPECT_EQ(sim::FormatNamedTrace(machine.Trace()), support::kUartStartUp);
  EXPECT_EQ(uart.Divisor(), 1);
  EXPECT_EQ(uart.LineControl(), 0x07);
  EXPECT_EQ(uart.Transmitted(), "");
}

// Whatever the build's settings: the line goes to the UART at the init base, as the line control
// register's fields and the 115200 / baud divisor put it, and a UART at another serial base is
// left as it was.
TEST(UartLineInit, ProgramsTheConfiguredLineAtTheInitBase) {
  sim::Machine machine;
  sim::Uart16550 atInitBase{Settings::UartInitBase};
  sim::Uart16550 atSerialBase{Settings::SerialPortBase};
  const sim::Uart16550 untouched;
  machine.Attach(atInitBase);
  if (Settings::SerialPortBase != Settings::UartInitBase) {
    machine.Attach(atSerialBase);
  }

  EXPECT_EQ(UartLineInit(), EfiSuccess);

  const unsigned lineControl = (Settings::UartInitDataBits - 5) | Settings::UartInitStopField << 2 |
                               Settings::UartInitParity << 3 | Settings::UartInitBreak << 6;
  EXPECT_EQ(atInitBase.LineControl(), lineControl);
  EXPECT_EQ(atInitBase.Divisor(), 115200 / Settings::UartInitBaud);
  if (Settings::SerialPortBase != Settings::UartInitBase) {
    EXPECT_EQ(atSerialBase.LineControl(), untouched.LineControl());
    EXPECT_EQ(atSerialBase.Divisor(), untouched.Divisor());
  }
}

struct WriteCase {
  const char* name;
  const char* bytes; // null: a null buffer
  uint64_t count;
  uint64_t returned;
  std::vector<std::string> trace;
};

const WriteCase kWriteCases[] = {
    {"FourBytesPollBeforeEach",
     "AB\r\n",
     4,
     4,
     {"io r8 UART.LSR 0x60", "io w8 UART.THR 0x41", "io r8 UART.LSR 0x60", "io w8 UART.THR 0x42",
      "io r8 UART.LSR 0x60", "io w8 UART.THR 0x0D", "io r8 UART.LSR 0x60", "io w8 UART.THR 0x0A"}},
    // Bytes pass unchanged, a zero byte included: the count decides, not a terminator.
    {"BytesPassUnchanged",
     "\n\0\xFF",
     3,
     3,
     {"io r8 UART.LSR 0x60", "io w8 UART.THR 0x0A", "io r8 UART.LSR 0x60", "io w8 UART.THR 0x00",
      "io r8 UART.LSR 0x60", "io w8 UART.THR 0xFF"}},
    {"ZeroBytesTouchNothing", "A", 0, 0, {}},
    {"NullBufferTouchesNothing", nullptr, 5, 0, {}},
};

class UartWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(UartWrite, PollsLineStatusThenWritesEachByte) {
  const WriteCase& c = GetParam();
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  uart.SetIdeal(true); // the driver's accesses, not the line's pace
  machine.Attach(uart);
  machine.SetTracing(true);

  EXPECT_EQ(UartWriteBytes(reinterpret_cast<const uint8_t*>(c.bytes), c.count), c.returned);
  EXPECT_EQ(sim::FormatNamedTrace(machine.Trace()), c.trace);
}

INSTANTIATE_TEST_SUITE_P(Cases, UartWrite, testing::ValuesIn(kWriteCases), support::CaseName{});

// The driver against a UART that takes line time: at 115200 baud 8N2 each byte waits for the
// holding register (about 95 polls of 1 us), none is lost, and the bytes leave back to back, so
// the write ends when all but the last two have left.
TEST(UartWrite, KeepsPaceWithTheLine) {
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  machine.Attach(uart);
  UartLineInit();
  const std::string text(200, 'x');
  const uint64_t start = machine.NowNs();

  EXPECT_EQ(UartWriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
            text.size());

  EXPECT_EQ(uart.Transmitted(), text);
  EXPECT_EQ(uart.LostBytes(), 0u);
  EXPECT_EQ(uart.PollsSinceLastByte(), 0u);
  const uint64_t elapsed = machine.NowNs() - start;
  EXPECT_GE(elapsed, 198 * uart.FrameNs());
  // The first byte's poll and write come before the line starts, and each hand-over may
  // wait for the next poll.
  EXPECT_LE(elapsed, 198 * uart.FrameNs() + 4 * sim::PortAccessNs);
  EXPECT_GT(uart.LineStatusPolls(), 198u * 90);
}

// A line status that reports the holding register busy for a few reads before it empties.
class BusyTransmitter : public sim::Device {
public:
  explicit BusyTransmitter(int busyReads) : busyReads_(busyReads) {}
  std::vector<sim::Region*> Regions() override { return {&data_, &status_}; }
  uint64_t Read(unsigned, uint64_t, unsigned) override {
    if (busyReads_ > 0) {
      --busyReads_;
      return 0x00;
    }
    return 0x20;
  }
  void Write(unsigned, uint64_t, unsigned, uint64_t) override {}

private:
  sim::Region data_{sim::Space::Io, 0x3F8, 1, sim::AnyWidth};
  sim::Region status_{sim::Space::Io, 0x3FD, 1, sim::AnyWidth};
  int busyReads_;
};

TEST(UartWrite, WaitsForTheHoldingRegisterBeforeWriting) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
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
  EXPECT_EQ(sim::FormatTrace(machine.Trace()), expected);
}

// Line status from a script, one answer per read, then a standing answer; writes are taken and
// dropped.
class ScriptedLineStatus : public sim::Device {
public:
  void Load(std::vector<std::pair<uint8_t, int>> script, uint8_t standing) {
    script_ = std::move(script);
    standing_ = standing;
  }
  std::vector<sim::Region*> Regions() override { return {&registers_}; }
  uint64_t Read(unsigned, uint64_t, unsigned) override {
    while (!script_.empty() && script_.front().second == 0) {
      script_.erase(script_.begin());
    }
    if (script_.empty()) {
      return standing_;
    }
    --script_.front().second;
    return script_.front().first;
  }
  void Write(unsigned, uint64_t, unsigned, uint64_t) override {}
  void SetStanding(uint8_t standing) { standing_ = standing; }

private:
  sim::Region registers_{sim::Space::Io, 0x3F8, 8, sim::AnyWidth};
  std::vector<std::pair<uint8_t, int>> script_; // (answer, reads)
  uint8_t standing_ = 0x60;
};

// The trace as runs of equal lines, so ten thousand polls read as one entry.
using Runs = std::vector<std::pair<std::string, int>>;

Runs RunsOf(const std::vector<std::string>& lines) {
  Runs runs;
  for (const std::string& line : lines) {
    if (!runs.empty() && runs.back().first == line) {
      ++runs.back().second;
    } else {
      runs.emplace_back(line, 1);
    }
  }
  return runs;
}

constexpr int kPollBound = 10000;
const std::string kBusy = "io r8 0x03FD 0x00";
const std::string kEmpty = "io r8 0x03FD 0x60";

struct DeadCase {
  const char* name;
  std::vector<std::pair<uint8_t, int>> script;
  uint8_t standing;
  Runs trace; // of writing "AB" and then "CD"
};

const DeadCase kDeadCases[] = {
    // The first byte's wait runs out: the bound's polls, then nothing for either message.
    {"StuckFromTheStart", {}, 0x00, {{kBusy, kPollBound}}},
    {"StuckAfterTheFirstByte",
     {{0x60, 1}},
     0x00,
     {{kEmpty, 1}, {"io w8 0x03F8 0x41", 1}, {kBusy, kPollBound}}},
    // One poll short of the bound is a slow UART, not a dead one.
    {"EmptiesOnTheLastPoll",
     {{0x00, kPollBound - 1}},
     0x60,
     {{kBusy, kPollBound - 1},
      {kEmpty, 1},
      {"io w8 0x03F8 0x41", 1},
      {kEmpty, 1},
      {"io w8 0x03F8 0x42", 1},
      {kEmpty, 1},
      {"io w8 0x03F8 0x43", 1},
      {kEmpty, 1},
      {"io w8 0x03F8 0x44", 1}}},
};

class UartDead : public testing::TestWithParam<DeadCase> {
protected:
  UartDead() { machine.Attach(uart); }
  // Leaves the UART alive for whatever runs next in this process.
  void TearDown() override { UartLineInit(); }

  sim::Machine machine;
  ScriptedLineStatus uart;
};

TEST_P(UartDead, OneBoundPerBootThenBytesAreDropped) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const DeadCase& c = GetParam();
  uart.Load(c.script, c.standing);
  UartLineInit();
  machine.SetTracing(true);

  EXPECT_EQ(UartWriteBytes(reinterpret_cast<const uint8_t*>("AB"), 2), 2u);
  EXPECT_EQ(UartWriteBytes(reinterpret_cast<const uint8_t*>("CD"), 2), 2u);
  EXPECT_EQ(RunsOf(sim::FormatTrace(machine.Trace())), c.trace);
}

INSTANTIATE_TEST_SUITE_P(Cases, UartDead, testing::ValuesIn(kDeadCases), support::CaseName{});

TEST_F(UartDead, LineInitRevivesIt) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  uart.Load({}, 0x00);
  const uint8_t byte = 'K';
  UartWriteBytes(&byte, 1);
  uart.SetStanding(0x60);
  machine.SetTracing(true);

  UartWriteBytes(&byte, 1);
  UartLineInit();
  UartWriteBytes(&byte, 1);

  const Runs expected = {{"io w8 0x03FB 0x87", 1},
                         {"io w8 0x03F9 0x00", 1},
                         {"io w8 0x03F8 0x01", 1},
                         {"io w8 0x03FB 0x07", 1},
                         {kEmpty, 1},
                         {"io w8 0x03F8 0x4B", 1}};
  EXPECT_EQ(RunsOf(sim::FormatTrace(machine.Trace())), expected);
}

} // namespace
