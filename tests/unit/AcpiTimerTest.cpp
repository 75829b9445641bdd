// The delay against a scripted counter (every reading given), and against the running model.
#include "src/Library/Timer/AcpiTimer.h"
#include "src/Library/Timer/AcpiTimerRegisters.h"
#include "tests/support/Cases.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/UsbDbgRig.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

size_t Pauses(const rig::Board& board) {
  const auto& trace = board.machine.Trace();
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [](const sim::Access& a) {
    return a.kind == sim::Access::Kind::Cpu && a.cpu == "pause";
  }));
}

enum class Call { DelayUs, WaitTicks };

struct WaitCase {
  const char* name;
  Call call;
  uint64_t argument;
  // Every reading the wait must take, the last one ending it.
  std::vector<uint32_t> readings;
  size_t pauses;
};

const WaitCase kWaitCases[] = {
    // 3 ticks: the counter at target (103) does not end the wait, one past it does.
    {"OneMicrosecondEndsFourTicksOn", Call::DelayUs, 1, {100, 100, 101, 102, 103, 104}, 4},
    {"ThousandMicroseconds", Call::DelayUs, 1000, {50, 50 + 3579, 50 + 3580}, 1},
    {"OneSecondIsOnePass", Call::DelayUs, 1000000, {0, 3579545, 3579546}, 1},
    // 7159090 ticks: 2964786 first, then one full pass of 4194304.
    {"TwoSecondsSplitIntoTwoPasses",
     Call::DelayUs,
     2000000,
     {0, 2964786, 2964787, 5000000, 9194304, 9194305},
     2},
    // 4294967296 ticks: only the low 32 bits (zero) are waited.
    {"TickCountPast32BitsKeepsLowBits", Call::DelayUs, 1199864032, {7, 7, 8}, 1},
    {"TickCountPast32BitsRemainder", Call::DelayUs, 1200000000, {7, 486711, 486712}, 1},
    {"ZeroTicksEndOnFirstAdvance", Call::WaitTicks, 0, {50, 50, 50, 51}, 2},
    {"FullPassIsTwoPasses", Call::WaitTicks, 0x400000, {10, 11, 20, 0x400014, 0x400015}, 1},
    {"CounterWrapsAt24Bits", Call::WaitTicks, 0x20, {0xFFFFF0, 0xFFFFF8, 0x10, 0x11}, 2},
    {"Counter32BitsWide",
     Call::WaitTicks,
     0x20,
     {0x12FFFFF0, 0x12FFFFF8, 0x13000010, 0x13000011},
     2},
};

class PmTimerWait : public testing::TestWithParam<WaitCase> {};

TEST_P(PmTimerWait, TakesExactlyTheReadingsUpToTheFirstPastTarget) {
  const WaitCase& c = GetParam();
  rig::Board board;
  ASSERT_EQ(PmTimerInit(), EfiSuccess);
  board.timer.Script(std::deque<uint32_t>(c.readings.begin(), c.readings.end()));
  board.StartTrace();

  if (c.call == Call::DelayUs) {
    EXPECT_EQ(PmTimerDelayUs(c.argument), c.argument);
  } else {
    PmTimerWaitTicks(static_cast<uint32_t>(c.argument));
  }

  EXPECT_EQ(board.timer.ScriptLeft(), 0u);
  EXPECT_EQ(board.timer.Reads(), c.readings.size());
  EXPECT_EQ(Pauses(board), c.pauses);
}

INSTANTIATE_TEST_SUITE_P(Cases, PmTimerWait, testing::ValuesIn(kWaitCases), support::CaseName{});

TEST(PmTimerWait, ReadsThenPausesBetweenReadings) {
  rig::Board board;
  ASSERT_EQ(PmTimerInit(), EfiSuccess);
  board.timer.Script({0x100, 0x101, 0x102, 0x103});
  board.StartTrace();

  PmTimerWaitTicks(2);

  const std::vector<std::string> expected = {
      "io r32 ACPI.PM_TMR 0x00000100",
      "io r32 ACPI.PM_TMR 0x00000101",
      "cpu pause",
      "io r32 ACPI.PM_TMR 0x00000102",
      "cpu pause",
      "io r32 ACPI.PM_TMR 0x00000103",
  };
  EXPECT_EQ(board.Lines(), expected);
}

// Stops the counter once model time passes a deadline: a delay that would not end by itself then
// ends at the wait's bound for a stopped counter, and the test says so rather than never ending.
class ModelTimeLimit : public sim::TraceSink {
public:
  ModelTimeLimit(rig::Board& board, uint64_t deadlineNs) : board_(board), deadlineNs_(deadlineNs) {
    board_.machine.SetTraceSink(this);
    board_.machine.SetTracing(true);
  }
  ~ModelTimeLimit() override {
    board_.machine.SetTracing(false);
    board_.machine.SetTraceSink(nullptr);
  }
  ModelTimeLimit(const ModelTimeLimit&) = delete;
  ModelTimeLimit& operator=(const ModelTimeLimit&) = delete;

  void Record(const sim::Access&) override {
    if (!reached_ && board_.machine.NowNs() > deadlineNs_) {
      reached_ = true;
      board_.timer.SetStuck(true);
    }
  }
  bool Reached() const { return reached_; }

private:
  rig::Board& board_;
  uint64_t deadlineNs_;
  bool reached_ = false;
};

// The running model: the delay lasts at least what was asked and ends within a reading of it,
// also when the 24-bit counter wraps during the wait (2^24 ticks come after 4.687 s). A delay
// still running at twice the asked time and a millisecond is stopped there.
TEST(PmTimerDelay, LastsTheAskedTimeInModelTime) {
  const uint64_t kCases[] = {1, 10, 1000, 100000};
  const uint64_t kStarts[] = {0, 4686968874 - 50000};
  for (uint64_t startAt : kStarts) {
    for (uint64_t us : kCases) {
      SCOPED_TRACE(testing::Message() << us << " us from " << startAt << " ns");
      rig::Board board;
      board.machine.Advance(startAt);
      ASSERT_EQ(PmTimerInit(), EfiSuccess);
      const uint64_t start = board.machine.NowNs();
      const ModelTimeLimit limit(board, start + 2 * us * 1000 + 1000000);
      PmTimerDelayUs(us);
      const uint64_t elapsed = board.machine.NowNs() - start;
      EXPECT_FALSE(limit.Reached()) << "the delay did not end by itself";
      const uint64_t ticks = us * 3579545 / 1000000;
      EXPECT_GE(elapsed, ticks * 1000000000 / 3579545);
      EXPECT_LE(elapsed, (ticks + 2) * 1000000000 / 3579545 + 2 * sim::PortAccessNs);
    }
  }
}

struct StoppedCase {
  const char* name;
  uint32_t repeats; // equal readings after the second one
  bool givesUp;
};

const StoppedCase kStoppedCases[] = {
    {"JustBelowBoundStillWaits", AcpiTimer::StoppedReadBound - 1, false},
    {"AtBoundGivesUp", AcpiTimer::StoppedReadBound, true},
};

class PmTimerStopped : public testing::TestWithParam<StoppedCase> {};

// A stopped counter ends the wait after the bound, and later delays of the boot return at once
// until start-up runs again.
TEST_P(PmTimerStopped, GivesUpAfterTheBoundForTheRestOfTheBoot) {
  const StoppedCase& c = GetParam();
  rig::Board board;
  ASSERT_EQ(PmTimerInit(), EfiSuccess);
  std::deque<uint32_t> readings(2 + c.repeats, 0);
  readings.push_back(4);
  board.timer.Script(readings);

  PmTimerWaitTicks(3);

  EXPECT_EQ(board.timer.ScriptLeft(), c.givesUp ? 1u : 0u);
  const uint64_t before = board.machine.AccessCount();
  PmTimerDelayUs(1);
  EXPECT_EQ(board.machine.AccessCount() == before, c.givesUp);

  ASSERT_EQ(PmTimerInit(), EfiSuccess);
  const uint64_t reinit = board.machine.AccessCount();
  PmTimerDelayUs(1);
  EXPECT_GT(board.machine.AccessCount(), reinit);
}

INSTANTIATE_TEST_SUITE_P(Cases, PmTimerStopped, testing::ValuesIn(kStoppedCases),
                         support::CaseName{});

// The timer-stuck fault of the model: one bound of readings, then nothing.
TEST(PmTimerStopped, StuckModelCostsOneBound) {
  rig::Board board;
  ASSERT_EQ(PmTimerInit(), EfiSuccess);
  board.timer.SetStuck(true);

  PmTimerDelayUs(1000);
  PmTimerDelayUs(1000);
  PmTimerDelayUs(1);

  EXPECT_EQ(board.timer.Reads(), 2u + AcpiTimer::StoppedReadBound);
}

struct InitCase {
  const char* name;
  uint32_t before; // the whole ACPI base register
  std::vector<std::string> trace;
  uint32_t after;
};

const InitCase kInitCases[] = {
    {"DecodeOnLeavesRegister", 0x00000403, {"mem r8 LPC.ACPI_BASE 0x03"}, 0x00000403},
    {"DecodeOffWritesBuildBase",
     0x00000000,
     {"mem r8 LPC.ACPI_BASE 0x00", "mem w16 LPC.ACPI_BASE 0x0402"},
     0x00000402},
    {"BitZeroAloneIsNotDecode",
     0x00000001,
     {"mem r8 LPC.ACPI_BASE 0x01", "mem w16 LPC.ACPI_BASE 0x0402"},
     0x00000402},
    {"UpperHalfUntouched",
     0xABCD0080,
     {"mem r8 LPC.ACPI_BASE 0x80", "mem w16 LPC.ACPI_BASE 0x0402"},
     0xABCD0402},
    {"OtherBaseAlreadyOnStays", 0x00000482, {"mem r8 LPC.ACPI_BASE 0x82"}, 0x00000482},
};

class PmTimerInitCases : public testing::TestWithParam<InitCase> {};

TEST_P(PmTimerInitCases, TurnsOnDecodeOnlyWhenOff) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const InitCase& c = GetParam();
  rig::Board board;
  board.lpc.Poke32(sim::LpcBridge::AcpiBase, c.before);
  board.StartTrace();

  EXPECT_EQ(PmTimerInit(), EfiSuccess);

  EXPECT_EQ(board.Lines(), c.trace);
  EXPECT_EQ(board.lpc.AcpiBaseRegister(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PmTimerInitCases, testing::ValuesIn(kInitCases),
                         support::CaseName{});

// The port comes from the build, not from the register: a block left at 0x480 is not where the
// timer is read, so nothing answers.
TEST(PmTimerRead, UsesTheBuildPortWhateverTheRegisterSays) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  rig::Board board;
  board.lpc.Poke32(sim::LpcBridge::AcpiBase, 0x00000482);
  ASSERT_EQ(PmTimerInit(), EfiSuccess);
  board.StartTrace();

  EXPECT_EQ(PmTimerRead(), 0xFFFFFFFFu);
  // Undecoded, so the model gives no name: the bare port.
  EXPECT_EQ(board.Lines(), std::vector<std::string>{"io r32 0x0408 0xFFFFFFFF"});
}

} // namespace
