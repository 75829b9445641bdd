// The fault spellings as any command line hands them over, and what each sets on the board.
#include "model/board/Faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Repeated calls on one board add up. Giving the same fault twice is accepted, and so is the same
// count in another notation: 0x10 and 16 both mean 16.
TEST(ParseFault, EachSpellingSetsItsFaultAndTheyAddUp) {
  sim::BoardConfig board;
  std::string error;
  for (const char* spelling : {"uart-stuck", "timer-stuck", "usb-nak", "usb-nak",
                               "usb-error-first=0x10", "usb-error-first=16"}) {
    EXPECT_TRUE(sim::ParseFault(spelling, board, error)) << spelling << ": " << error;
  }
  EXPECT_TRUE(board.uartStuck);
  EXPECT_TRUE(board.timerStuck);
  EXPECT_EQ(board.usbAnswer, sim::UsbAnswer::Nak);
  EXPECT_EQ(board.usbErrorFirst, 16u);
  EXPECT_EQ(board.usbNakFirst, 0u);

  // A fresh board, because usb-never-done would clash with the usb-nak already set on the first
  // one.
  sim::BoardConfig other;
  // 4294967295 is 2^32 - 1, the largest count accepted.
  EXPECT_TRUE(sim::ParseFault("usb-nak-first=4294967295", other, error)) << error;
  EXPECT_EQ(other.usbNakFirst, 4294967295u);
  EXPECT_TRUE(sim::ParseFault("usb-never-done", other, error)) << error;
  EXPECT_EQ(other.usbAnswer, sim::UsbAnswer::NeverDone);

  sim::BoardConfig halted;
  for (const char* spelling : {"usb-stall", "usb-stall-first=3", "usb-slow-vary"}) {
    EXPECT_TRUE(sim::ParseFault(spelling, halted, error)) << spelling << ": " << error;
  }
  // A standing answer and a count of scripted first answers are separate settings, so usb-stall
  // and usb-stall-first=3 can be held together.
  EXPECT_EQ(halted.usbAnswer, sim::UsbAnswer::Stall);
  EXPECT_EQ(halted.usbStallFirst, 3u);
  EXPECT_TRUE(halted.usbTimeVaries);
}

TEST(ParseFault, UnknownOrContradictoryIsRefusedAndLeavesTheBoard) {
  const std::vector<std::pair<std::string, std::string>> kCases = {
      {"usb-halt", "'usb-halt' is not a fault (uart-stuck, timer-stuck, usb-never-done, "
                   "usb-error, usb-nak, usb-stall, usb-nak-first=N, usb-stall-first=N, "
                   "usb-error-first=N, usb-slow-vary)"},
      {"usb-stall", "'usb-stall' and 'usb-never-done' both give the debug device's answer; pick "
                    "one"},
      {"usb-stall-first=2", "'usb-stall-first=2' and 'usb-error-first=5' both script the debug "
                            "device's first answers; pick one"},
      {"usb-nak-first=-1", "'usb-nak-first=-1': the count is not a number from 1 to 4294967295"},
      {"usb-nak-first=12x", "'usb-nak-first=12x': the count is not a number from 1 to 4294967295"},
      {"usb-error", "'usb-error' and 'usb-never-done' both give the debug device's answer; pick "
                    "one"},
      {"usb-nak-first=1", "'usb-nak-first=1' and 'usb-error-first=5' both script the debug "
                          "device's first answers; pick one"},
  };
  // Each case starts from a new board that already holds one standing answer and one first-answer
  // count. They are written straight into the fields, so the clashing spelling in a message, such
  // as 'usb-error-first=5', has to be rebuilt from the board's state.
  for (const auto& [spelling, message] : kCases) {
    sim::BoardConfig board;
    board.usbAnswer = sim::UsbAnswer::NeverDone;
    board.usbErrorFirst = 5;
    std::string error;
    EXPECT_FALSE(sim::ParseFault(spelling, board, error)) << spelling;
    EXPECT_EQ(error, message);
    // Still zero after a refusal: "usb-nak-first=12x" must not leave the 12 that was readable
    // before the bad character.
    EXPECT_EQ(board.usbNakFirst, 0u);
    EXPECT_EQ(board.usbAnswer, sim::UsbAnswer::NeverDone);
  }
}

} // namespace
