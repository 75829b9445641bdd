// The fault rows: each spelling gives its typed fault and back, faults add up and contradictions
// are refused, and every row's idle check holds on this build, whose boot sends nothing to the
// debug port (the USB and USB-only builds hold theirs in their own folders).
#include "tool/flags/FaultRows.h"
#include "tests/support/FaultIdle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using sim::Fault;
using sim::FaultKind;
using sim::flags::ParseFault;

TEST(FaultRows, EachSpellingIsItsTypedFaultAndBack) {
  std::set<FaultKind> kinds;
  for (const sim::flags::FaultRow& row : sim::flags::FaultRows()) {
    const std::string spelling = scenario::RowSpelling(row);
    SCOPED_TRACE(spelling);
    sim::Faults faults;
    std::string error;
    ASSERT_TRUE(ParseFault(spelling, faults, error)) << error;
    EXPECT_EQ(faults, (sim::Faults{{row.kind, row.takesCount ? 25u : 0u}}));
    EXPECT_EQ(sim::flags::FaultSpelling(faults.front()), spelling);
    EXPECT_TRUE(kinds.insert(row.kind).second) << "a second row for one kind";
    EXPECT_NE(sim::flags::FaultHelp().find(std::string(row.spelling)), std::string::npos);
  }
}

TEST(FaultRows, FaultsAddUpAndContradictionsAreRefused) {
  sim::Faults faults;
  std::string error;
  for (const char* spelling : {"uart-stuck", "timer-stuck", "usb-nak", "usb-nak",
                               "usb-error-first=0x10", "usb-error-first=16", "usb-slow-vary"}) {
    EXPECT_TRUE(ParseFault(spelling, faults, error)) << spelling << ": " << error;
  }
  EXPECT_EQ(faults, (sim::Faults{{FaultKind::UartStuck},
                                 {FaultKind::TimerStuck},
                                 {FaultKind::UsbNak},
                                 {FaultKind::UsbErrorFirst, 16},
                                 {FaultKind::UsbSlowVary}}));
  sim::Faults most;
  EXPECT_TRUE(ParseFault("usb-nak-first=4294967295", most, error)) << error;
  EXPECT_EQ(most, (sim::Faults{{FaultKind::UsbNakFirst, 4294967295u}}));

  std::string names;
  for (const sim::flags::FaultRow& row : sim::flags::FaultRows()) {
    names += (names.empty() ? "" : ", ") + std::string(row.spelling) + (row.takesCount ? "=N" : "");
  }
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"usb-halt", "'usb-halt' is not a fault (" + names + ")"},
      {"usb-stall", "'usb-stall' and 'usb-never-done' both give the debug device's answer; pick "
                    "one"},
      {"usb-stall-first=2", "'usb-stall-first=2' and 'usb-error-first=5' both script the debug "
                            "device's first answers; pick one"},
      {"usb-error-first=6", "'usb-error-first=6' and 'usb-error-first=5' both script the debug "
                            "device's first answers; pick one"},
      {"usb-nak-first=-1", "'usb-nak-first=-1': the count is not a number from 1 to 4294967295"},
      {"usb-nak-first=12x", "'usb-nak-first=12x': the count is not a number from 1 to 4294967295"},
      {"usb-nak-first=0", "'usb-nak-first=0': the count is not a number from 1 to 4294967295"},
      {"usb-nak-first", "'usb-nak-first' is not a fault"},
  };
  for (const auto& [spelling, message] : refused) {
    sim::Faults given = {{FaultKind::UsbNeverDone}, {FaultKind::UsbErrorFirst, 5}};
    const sim::Faults before = given;
    EXPECT_FALSE(ParseFault(spelling, given, error)) << spelling;
    EXPECT_TRUE(error.starts_with(message)) << error;
    EXPECT_EQ(given, before) << spelling;
  }
}

// The docs' fault table is the rows' own.
TEST(FaultRows, TheDocsTableIsTheRows) {
  std::ifstream doc(KORRIN_TEST_DATA "/../../docs/using.md");
  const std::string text((std::istreambuf_iterator<char>(doc)), {});
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find(sim::flags::FaultTable()), std::string::npos)
      << "docs/using.md should hold the fault table:\n"
      << sim::flags::FaultTable();
}

// Without the debug-port output nothing reaches the debug device or runs on its port, and
// nothing reads the PM timer (only the port's retry pause does); the UART carries the text.
TEST(FaultRows, EachIdleCheckHoldsOnTheSerialBuild) {
  scenario::ExpectIdleChecks({{"the UART", false},
                              {"the PM timer", true},
                              {"the debug device", true},
                              {"the debug-port bus", true}});
}

} // namespace
