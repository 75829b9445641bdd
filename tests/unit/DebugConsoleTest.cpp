#include "src/Library/Console/DebugConsole.h"
#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "tests/support/Cases.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/UartStartUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This build routes to the UART only: the USB debug port's controller must see nothing.
TEST(DebugConsole, InitProgramsTheUartOnly) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  machine.Attach(uart);
  machine.SetTracing(true);

  EXPECT_EQ(DebugConsoleInit(), EfiSuccess);

  EXPECT_EQ(sim::FormatNamedTrace(machine.Trace()), support::kUartStartUp);
}

struct RouteCase {
  const char* name;
  const char* bytes;
  uint64_t count;
  const char* sent;
};

const RouteCase kRouteCases[] = {
    {"TextGoesToTheUart", "Ok\r\n", 4, "Ok\r\n"},
    {"OnlyTheCountLeaves", "Korrin", 3, "Kor"},
    {"NullBufferSendsNothing", nullptr, 8, ""},
};

class DebugConsoleWriteRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(DebugConsoleWriteRoute, SendsToTheUartAndReturnsZero) {
  const RouteCase& c = GetParam();
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  uart.SetIdeal(true); // the routing's accesses, not the line's pace
  machine.Attach(uart);
  machine.SetTracing(true);

  EXPECT_EQ(DebugConsoleWrite(reinterpret_cast<const uint8_t*>(c.bytes), c.count), 0u);

  EXPECT_EQ(uart.Transmitted(), c.sent);
  // One line-status poll and one data write per byte, nothing else on any bus.
  EXPECT_EQ(machine.Trace().size(), 2 * std::string(c.sent).size());
  for (const sim::Access& access : machine.Trace()) {
    EXPECT_EQ(access.space, sim::Space::Io) << sim::FormatAccess(access);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugConsoleWriteRoute, testing::ValuesIn(kRouteCases),
                         support::CaseName{});

} // namespace
