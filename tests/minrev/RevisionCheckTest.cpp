// A build whose minimum firmware revision is the model firmware's own (2.70): the entry runs on
// a system table at the minimum and refuses one below it, before touching anything.
#include "model/board/Boot.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

namespace {

// The variant's minimum (korrin_driver_minrev in CMakeLists.txt). This file is built with the
// model's settings, where the minimum is the configured one.
constexpr uint32_t MinimumFirmwareRevision = 0x00020046;

TEST(RevisionCheck, RunsAtTheMinimumAndRefusesBelowIt) {
  struct Case {
    const char* name;
    uint32_t revision;
    bool runs;
  };
  const Case cases[] = {
      {"one below the minimum", MinimumFirmwareRevision - 1, false},
      {"zero", 0, false},
      {"the minimum", MinimumFirmwareRevision, true},
      {"above the minimum", 0x00020050, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::BoardConfig board;
    board.idealDevices = true;
    board.firmware.headerRevision = c.revision;
    const sim::BootResult boot = sim::Boot(board);
    ASSERT_FALSE(boot.trapped);
    if (c.runs) {
      EXPECT_EQ(boot.status, EfiSuccess);
      EXPECT_TRUE(boot.uart.starts_with("Config PnpSetting Start !!!\r\n"));
      EXPECT_EQ(boot.mailboxCommands.size(), 3u * 233);
    } else {
      EXPECT_EQ(boot.status, EfiIncompatibleVersion);
      EXPECT_EQ(boot.accesses, 0u) << "nothing touched";
      EXPECT_TRUE(boot.uart.empty());
      EXPECT_TRUE(boot.variableCalls.empty());
    }
  }
}

// The same edge from the command line: the tool says what the image returned.
TEST(RevisionCheck, FirmwareRevisionOptionSetsTheSystemTables) {
  const scenario::CliRun below =
      scenario::RunCli({"--ideal-devices", "--firmware-revision", "0x00020045"});
  EXPECT_EQ(below.status, 1) << below.err;
  EXPECT_NE(below.err.find("the image returned Incompatible Version"), std::string::npos)
      << below.err;
  EXPECT_TRUE(below.out.empty());
  const scenario::CliRun at =
      scenario::RunCli({"--ideal-devices", "--firmware-revision", "0x00020046"});
  EXPECT_EQ(at.status, 0) << at.err;
  EXPECT_TRUE(at.out.starts_with("Config PnpSetting Start !!!\r\n"));
}

} // namespace
