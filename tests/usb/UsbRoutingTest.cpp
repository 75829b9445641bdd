// Routing with the USB debug-port output built in: the UART gets each message whole, then the
// debug port; start-up's console init also readies the port without touching it.
#include "src/Library/Console/DebugConsole.h"
#include "src/Library/Console/UsbDebugPort.h"
#include "src/Library/Debug/Debug.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/UartStartUp.h"
#include "tests/support/UsbDbgRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::UsbAnswer;

bool IsUart(const sim::Access& access) {
  return access.kind != sim::Access::Kind::Cpu && access.space == sim::Space::Io &&
         access.address >= Settings::SerialPortBase &&
         access.address < Settings::SerialPortBase + 8u;
}

// Runs of UART ("U") and other ("D") accesses, with the length of each run.
std::vector<std::pair<char, size_t>> Runs(const rig::Board& board) {
  std::vector<std::pair<char, size_t>> runs;
  for (const sim::Access& access : board.machine.Trace()) {
    const char kind = IsUart(access) ? 'U' : 'D';
    if (runs.empty() || runs.back().first != kind) {
      runs.push_back({kind, 0});
    }
    ++runs.back().second;
  }
  return runs;
}

const uint8_t* Bytes(const char* text) {
  return reinterpret_cast<const uint8_t*>(text);
}

TEST(UsbRouting, ConsoleInitReadiesThePortWithoutTouchingIt) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  rig::Board board;
  board.device.Script({UsbAnswer::Error, UsbAnswer::Error, UsbAnswer::Error});
  UsbDbgWrite(Bytes("lost"), 4); // the port is dead after this
  board.StartTrace();

  EXPECT_EQ(DebugConsoleInit(), EfiSuccess);

  EXPECT_EQ(sim::FormatNamedTrace(board.machine.Trace()), support::kUartStartUp);
  DebugConsoleWrite(Bytes("ok"), 2);
  EXPECT_EQ(sim::AcceptedBytes(board.device), "ok");
}

TEST(UsbRouting, EachMessageReachesTheUartWholeBeforeThePort) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  rig::Board board(true);
  DebugConsoleInit();
  board.StartTrace();

  EXPECT_EQ(DebugConsoleWrite(Bytes("AB\r\n"), 4), 0u);
  EXPECT_EQ(DebugConsoleWrite(Bytes("0123456789"), 10), 0u);

  // A poll and a data write per byte, then the port's accesses, message after message.
  const std::vector<std::pair<char, size_t>> runs = Runs(board);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], std::make_pair('U', size_t{8}));
  EXPECT_EQ(runs[1].first, 'D');
  EXPECT_EQ(runs[2], std::make_pair('U', size_t{20}));
  EXPECT_EQ(runs[3].first, 'D');
  EXPECT_EQ(board.uart.Transmitted(), "AB\r\n0123456789");
  EXPECT_EQ(sim::AcceptedBytes(board.device), "AB\r\n0123456789");
}

// Debug print's formatted text, line ends expanded, is what both outputs carry.
TEST(UsbRouting, DebugPrintTextGoesToBothOutputs) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  rig::Board board;
  DebugConsoleInit();

  DebugPrint(DebugLevelError, "Table %a: %d records\n", "Bx", 42);

  EXPECT_EQ(board.uart.Transmitted(), "Table Bx: 42 records\r\n");
  EXPECT_EQ(sim::AcceptedBytes(board.device), board.uart.Transmitted());
  EXPECT_EQ(board.device.Accepted().size(), 4u); // 8 + 8 + 6 bytes, then the empty packet
}

} // namespace
