// Whole boots of the USB build at the edges its waits and sums meet on real boards: a slow and
// varying debug port on either bus, a PM timer about to wrap during the retry pauses, and a
// controller whose base plus the block's offset wraps past 4 GiB in 32 bits.
#include "model/board/Boot.h"
#include "model/board/Faults.h"
#include "src/Library/Console/SerialPort.h"
#include "src/Library/Console/UsbDebugPortRegisters.h"
#include "src/Library/Timer/AcpiTimerRegisters.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a bound must leave over the most a healthy boot came to.
constexpr uint64_t Margin = 4;

const sim::BootResult& Healthy() {
  static const sim::BootResult boot = [] {
    sim::BoardConfig board;
    board.idealDevices = true;
    return sim::Boot(board);
  }();
  return boot;
}

class DebugPortEdges : public testing::Test {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

// Every wait counts reads, so a bus whose reads are faster, or a port that takes longer, brings
// the count nearer its bound. On both buses, with each transaction taking its own time up to a
// microframe and the first packets NAKed (so the retry pause waits on the PM timer), every bound
// holds with a margin of four and no byte is lost.
TEST_F(DebugPortEdges, EveryWaitStaysWellInsideItsBoundOnEitherBus) {
  KORRIN_ASSUMES_THE_TEXT_UART_SET_UP();
  struct Bus {
    const char* name;
    sim::AccessCosts costs;
  };
  for (const Bus& bus : {Bus{"lpc", sim::LpcBusCosts}, Bus{"fast", sim::FastBusCosts}}) {
    SCOPED_TRACE(bus.name);
    sim::BoardConfig board;
    board.accessCosts = bus.costs;
    board.faults = {{sim::FaultKind::UsbSlowVary}, {sim::FaultKind::UsbNakFirst, 50}};
    const sim::BootResult boot = sim::Boot(board);
    ASSERT_FALSE(boot.trapped);
    EXPECT_TRUE(boot.uart == Healthy().uart) << "serial text";
    EXPECT_TRUE(boot.usb == Healthy().uart) << "debug-port text";
    EXPECT_EQ(boot.uartLostBytes, 0u);
    EXPECT_TRUE(boot.modelFaults.empty());
    // The UART's bound at the divisor the driver programmed, which the line ran at.
    const uint32_t uartBound = TransmitEmptyPollBound(boot.divisor);
    EXPECT_LE(boot.uartMostPollsForAByte * Margin, uartBound);
    EXPECT_LE(boot.usbMostReadsBeforeDone * Margin, UsbDebugPort::DoneReadBound);
    EXPECT_LE(boot.timerMostEqualReadings * Margin, AcpiTimer::StoppedReadBound);
    std::printf("[ figures  ] %s bus: most line-status reads for a byte %llu of %u, control reads "
                "before done %llu of %u, equal timer readings %llu of %u; model time %.3f s\n",
                bus.name, static_cast<unsigned long long>(boot.uartMostPollsForAByte), uartBound,
                static_cast<unsigned long long>(boot.usbMostReadsBeforeDone),
                UsbDebugPort::DoneReadBound,
                static_cast<unsigned long long>(boot.timerMostEqualReadings),
                AcpiTimer::StoppedReadBound, static_cast<double>(boot.timeNs) / 1e9);
  }
  // A port whose every transaction takes a whole microframe, from the command line.
  const scenario::FileRun slow = scenario::RunCliWithFiles({"--usb-transaction-ns", "125000"});
  EXPECT_EQ(slow.run.status, 0) << slow.run.err;
  EXPECT_TRUE(slow.usbOut == Healthy().uart) << "--usb-out";
  EXPECT_EQ(slow.run.err.find(" dead after "), std::string::npos) << slow.run.err;
}

struct Pause {
  uint32_t first; // the reading the pass's target is taken from
  uint32_t last;  // the reading that ended it
};

// Each retry pause is one run of PM timer reads (and pause hints) in the trace.
std::vector<Pause> RetryPauses(const sim::BootResult& boot) {
  std::vector<Pause> pauses;
  bool inPause = false;
  for (const sim::Access& access : boot.trace) {
    const bool timerRead = access.kind == sim::Access::Kind::Read &&
                           access.space == sim::Space::Io && access.address == AcpiTimer::TimerPort;
    const bool pause = access.kind == sim::Access::Kind::Cpu && access.cpu == "pause";
    if (timerRead) {
      const auto value = static_cast<uint32_t>(access.value);
      if (!inPause) {
        pauses.push_back({value, value});
      }
      pauses.back().last = value;
    }
    inPause = timerRead || (inPause && pause);
  }
  return pauses;
}

sim::BootResult NakedBoot(uint32_t timerStart) {
  sim::BoardConfig board;
  board.idealDevices = true;
  board.pmTimerStart = timerStart;
  board.faults = {{sim::FaultKind::UsbNakFirst, 2000}};
  board.trace = true;
  return sim::Boot(board);
}

// The first 2000 passes are NAKed, and the PM timer starts so that the 1000th retry pause begins
// at 0xFFFFFF, the last reading before the 24-bit wrap (the counter's start moves its readings,
// not the boot's timing). Each pause must end at least 4 ticks past its first reading (1 us is 3
// ticks, and a pass ends past its target), across the wrap as anywhere else.
TEST_F(DebugPortEdges, RetryPauseLastsItsTimeAcrossTheTimerWrap) {
  constexpr size_t AtWrap = 1000;
  const std::vector<Pause> plain = RetryPauses(NakedBoot(0));
  ASSERT_EQ(plain.size(), 2000u);
  const uint32_t start = (0xFFFFFF - plain[AtWrap].first) & 0xFFFFFF;
  const sim::BootResult boot = NakedBoot(start);
  ASSERT_FALSE(boot.trapped);
  EXPECT_TRUE(boot.usb == Healthy().uart) << "debug-port text";

  const std::vector<Pause> pauses = RetryPauses(boot);
  ASSERT_EQ(pauses.size(), 2000u);
  EXPECT_EQ(pauses[AtWrap].first, 0xFFFFFFu);
  EXPECT_LT(pauses[AtWrap].last, 0x10u) << "the pause ends past the wrap";
  for (size_t i = 0; i < pauses.size(); ++i) {
    const uint32_t ticks = (pauses[i].last - pauses[i].first) & 0xFFFFFF;
    EXPECT_GE(ticks, 4u) << "pause " << i << " from 0x" << std::hex << pauses[i].first << " to 0x"
                         << pauses[i].last;
  }
}

// The timer's start from the command line: 16 ticks short of the wrap, with NAKs to wait on.
TEST_F(DebugPortEdges, PmTimerStartOptionBootsAcrossTheWrap) {
  const scenario::FileRun run = scenario::RunCliWithFiles(
      {"--ideal-devices", "--pm-timer-start", "0xFFFFF0", "--fault", "usb-nak-first=100"});
  EXPECT_EQ(run.run.status, 0) << run.run.err;
  EXPECT_TRUE(run.usbOut == Healthy().uart) << "--usb-out";
}

// Base 0xFFFFF000 and block offset 0x10A0: the 32-bit sum is 0x000000A0, where this board's
// controller decodes its debug block. The handle keeps that address and every packet goes there;
// the 64-bit sum would reach nothing.
TEST_F(DebugPortEdges, BlockAddressIsTheBaseAndOffsetWrappedTo32Bits) {
  sim::BoardConfig board;
  board.idealDevices = true;
  board.ehciMemoryBase = 0xFFFFF000;
  board.usbBlockOffset = 0x10A0;
  const sim::BootResult boot = sim::Boot(board);
  ASSERT_FALSE(boot.trapped);
  EXPECT_EQ(boot.usbHandleRegBlock, 0x000000A0u);
  EXPECT_TRUE(boot.usb == Healthy().uart) << "debug-port text";
  EXPECT_TRUE(boot.modelFaults.empty());

  // The same board from the command line.
  const scenario::FileRun run = scenario::RunCliWithFiles(
      {"--ideal-devices", "--ehci-base", "0xFFFFF000", "--usb-block-offset", "0x10A0"});
  EXPECT_EQ(run.run.status, 0) << run.run.err;
  EXPECT_TRUE(run.usbOut == Healthy().uart) << "--usb-out";
}

} // namespace
