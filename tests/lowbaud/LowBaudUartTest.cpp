// A build whose line runs at 300 baud, divisor 384: a byte takes 384 times as long as at 115200,
// and so may the wait for the holding register. A short message reaches a model UART running at
// that rate, on either bus, and a stuck one is given up once, after the wait's whole bound.
#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"
#include "src/Library/Console/SerialPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The variant's line (korrin_driver_lowbaud in CMakeLists.txt): 300 baud, 8 data bits, two stop
// bits, set up at the serial base. This file is built with the model's settings, where the line
// is the configured one.
constexpr uint16_t Divisor = 384;
// 10,000 line-status reads for each unit of the divisor.
constexpr uint64_t PollBound = 3'840'000;
// What the bound must leave over the most a healthy write came to.
constexpr uint64_t Margin = 4;

const uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// Over LPC a byte is about 36,700 reads, on the fast bus ten times that: each above the bound a
// line at 115200 baud needs, each well inside this line's.
TEST(LowBaudUart, ShortMessageArrivesWholeOnEitherBus) {
  struct Bus {
    const char* name;
    sim::AccessCosts costs;
  };
  for (const Bus& bus : {Bus{"lpc", sim::LpcBusCosts}, Bus{"fast", sim::FastBusCosts}}) {
    SCOPED_TRACE(bus.name);
    sim::Machine machine;
    machine.SetCosts(bus.costs);
    sim::Uart16550 uart{Settings::SerialPortBase};
    machine.Attach(uart);
    UartLineInit();
    ASSERT_EQ(uart.Divisor(), Divisor);
    ASSERT_EQ(uart.LineControl(), 0x07);
    const std::string text = "Start\r\n";

    EXPECT_EQ(UartWriteBytes(Bytes(text), text.size()), text.size());

    EXPECT_EQ(uart.Transmitted(), text);
    EXPECT_EQ(uart.LostBytes(), 0u);
    EXPECT_EQ(uart.PollsSinceLastByte(), 0u) << "the wait was given up";
    EXPECT_LE(uart.MostPollsForAByte() * Margin, PollBound);
    std::printf("[ figures  ] %s bus: most line-status reads for a byte %llu of %llu\n", bus.name,
                static_cast<unsigned long long>(uart.MostPollsForAByte()),
                static_cast<unsigned long long>(PollBound));
  }
}

// A transmitter that never empties costs the bound once: the first byte's wait runs it out, and
// every later byte of the boot is dropped without a read.
TEST(LowBaudUart, StuckUartIsGivenUpAfterTheWholeBound) {
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  machine.Attach(uart);
  UartLineInit();
  uart.SetStuck(true);

  EXPECT_EQ(UartWriteBytes(Bytes("AB"), 2), 2u);
  EXPECT_EQ(uart.LineStatusPolls(), PollBound);
  EXPECT_EQ(UartWriteBytes(Bytes("CD"), 2), 2u);
  EXPECT_EQ(uart.LineStatusPolls(), PollBound) << "a dead UART is not waited on again";
  EXPECT_EQ(uart.Frames(), 0u);
  EXPECT_EQ(uart.LostBytes(), 0u) << "nothing written over a full holding register";

  UartLineInit(); // alive again for whatever runs next in this process
}

} // namespace
