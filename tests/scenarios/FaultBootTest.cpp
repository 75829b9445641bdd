// Whole boots of the default build under each --fault: every one ends with the records of a
// healthy boot, a dead UART costs one bound per boot, and faults of devices this build never
// uses change nothing at all.
#include "tests/support/Cases.h"
#include "tests/support/ScenarioHelpers.h"
#include "tests/support/UartDeadLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using scenario::FileRun;
using scenario::RunCliWithFiles;

struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
  bool uartGetsText;
  std::vector<std::string> summary; // lines the summary must hold
};

// Without the debug-port output nothing reads the PM timer or touches the controller, and the
// summary says such a fault had nothing to act on.
std::string UsbIdle(const std::string& fault) {
  return "korrin-sim: note: fault without effect, " + fault +
         ": no transaction reached the debug device in this boot (a build without the USB output "
         "sends none)\n";
}

const FaultCase kFaultCases[] = {
    {"UartStuck",
     {"uart-stuck"},
     false,
     {"korrin-sim: table Bx, 233 records programmed, 2097 mailbox accesses\n",
      support::kUartDeadAtTheStart}},
    {"TimerStuck",
     {"timer-stuck"},
     true,
     {"korrin-sim: note: fault without effect, timer-stuck: nothing read the PM timer in this "
      "boot\n"}},
    {"UsbNeverDone", {"usb-never-done"}, true, {UsbIdle("usb-never-done")}},
    {"UsbError", {"usb-error"}, true, {UsbIdle("usb-error")}},
    {"UsbNak", {"usb-nak"}, true, {UsbIdle("usb-nak")}},
    {"UsbStallFirst", {"usb-stall-first=3"}, true, {UsbIdle("usb-stall-first=3")}},
    {"UsbSlowVary",
     {"usb-slow-vary"},
     true,
     {"korrin-sim: note: fault without effect, usb-slow-vary: no transaction ran on the debug-port "
      "bus in this boot (a build without the USB output sends none)\n"}},
    {"EveryFault", {"uart-stuck", "timer-stuck", "usb-nak"}, false, {support::kUartDeadAtTheStart}},
};

class FaultBoot : public testing::TestWithParam<FaultCase> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(FaultBoot, BootEndsWithEveryRecordProgrammed) {
  const FaultCase& c = GetParam();
  static const FileRun healthy = RunCliWithFiles({});
  ASSERT_EQ(healthy.run.status, 0);
  ASSERT_FALSE(healthy.dump.empty());

  const FileRun boot = RunCliWithFiles(scenario::FaultArgs(c.faults));

  EXPECT_EQ(boot.run.status, 0) << boot.run.err;
  EXPECT_TRUE(boot.dump == healthy.dump) << "final registers differ";
  EXPECT_TRUE(boot.run.out == (c.uartGetsText ? healthy.run.out : "")) << "serial text";
  EXPECT_EQ(boot.usbOut, "");
  for (const std::string& line : c.summary) {
    EXPECT_NE(boot.run.err.find(line), std::string::npos) << line << "in\n" << boot.run.err;
  }
  EXPECT_EQ(boot.run.err.find("debug port"), std::string::npos) << boot.run.err;
  if (c.uartGetsText) {
    std::string err = boot.run.err;
    for (const std::string& line : c.summary) {
      if (const size_t at = err.find(line); at != std::string::npos) {
        err.erase(at, line.size());
      }
    }
    EXPECT_EQ(err, healthy.run.err) << "beyond the notes, the healthy summary";
  }
  scenario::PrintModelTime(c.name, boot.run.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultBoot, testing::ValuesIn(kFaultCases), support::CaseName{});

// Fault names and the one debug-device answer are checked before anything boots.
TEST(FaultBoot, BadFaultsAreNamedAndExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  const Case cases[] = {
      {{"--fault", "uart-slow"}, "'uart-slow' is not a fault"},
      {{"--fault", ""}, "'' is not a fault"},
      {{"--fault"}, "--fault"},
      {{"--fault", "usb-nak", "--fault", "usb-error"}, "'usb-error' and 'usb-nak'"},
      {{"--fault", "usb-nak-first=0"}, "'usb-nak-first=0': the count is not a number from 1"},
      {{"--fault", "usb-error-first="}, "'usb-error-first=': the count is not a number"},
      {{"--fault", "usb-nak-first=0x100000000"}, "not a number from 1 to 4294967295"},
      {{"--fault", "usb-nak-first=2", "--fault", "usb-error-first=2"},
       "'usb-error-first=2' and 'usb-nak-first=2' both script"},
      {{"--fault", "usb-nak-first=2", "--fault", "usb-nak-first=3"},
       "'usb-nak-first=3' and 'usb-nak-first=2'"},
      {{"--usb-out"}, "--usb-out"},
      {{"--usb-out", "/nonexistent/dir/usb.bin"}, "--usb-out: cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const scenario::CliRun run = scenario::RunCli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()); // nothing boots on bad input
  }
}

} // namespace
