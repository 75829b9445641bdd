// Which configuration variable a boot takes its option from, and the stop when neither reads.
#include "src/Driver/SetupVariable.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {

// GetVariable is called with the name, the vendor GUID, no attributes reference, the size and
// the buffer, on both reads: a driver that passes an attributes reference has the store write
// into memory it never meant to give.
TEST(VariableFallback, BothReadsPassTheGuidNoAttributesAndTheBuffer) {
  sim::BoardConfig board;
  board.setup.present = false;
  const sim::BootResult boot = sim::Boot(board);
  ASSERT_EQ(boot.variableCalls.size(), 2u);
  for (const sim::VariableCall& call : boot.variableCalls) {
    SCOPED_TRACE(std::string(call.name.begin(), call.name.end()));
    EXPECT_EQ(std::memcmp(&call.guid, &sim::SetupVariableGuid, sizeof call.guid), 0);
    EXPECT_FALSE(call.attributesGiven) << "an attributes reference was passed";
    EXPECT_TRUE(call.bufferGiven);
    EXPECT_EQ(call.sizeGiven, 925u);
  }
  EXPECT_EQ(boot.variableCalls[0].name, u"Setup");
  EXPECT_EQ(boot.variableCalls[1].name, u"SetupRecovery");
}

constexpr uint8_t PnpSettingA0A1 = 4;
constexpr uint8_t PnpSettingBx = 5;

// "Setup" asks for the Bx table and "SetupRecovery" for the A0/A1 table, so the table message
// tells which copy the option came from.
TEST(VariableFallback, SetupIsUsedOnlyWhenItReadsWhole) {
  struct Case {
    const char* what;
    bool setupPresent;
    size_t setupSize;
    size_t recoverySize;
    unsigned recoveryCalls;
    const char* table; // nullptr: stopped at the trap
  };
  const Case cases[] = {
      {"Setup exactly 925 bytes", true, 925, 925, 0, "Bx PNP Power & Performance table"},
      {"Setup missing", false, 925, 925, 1, "A0/A1 PNP Power & Performance table"},
      {"Setup one byte short", true, 924, 925, 1, "A0/A1 PNP Power & Performance table"},
      {"Setup empty", true, 0, 925, 1, "A0/A1 PNP Power & Performance table"},
      {"Setup one byte larger", true, 926, 925, 1, "A0/A1 PNP Power & Performance table"},
      {"Setup much larger", true, 4096, 925, 1, "A0/A1 PNP Power & Performance table"},
      // The recovery copy's size is not looked at once it reads.
      {"Setup short, SetupRecovery short", true, 900, 900, 1,
       "A0/A1 PNP Power & Performance table"},
      {"Setup short, SetupRecovery larger", true, 900, 926, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::BoardConfig board;
    board.setup.present = c.setupPresent;
    board.setup.size = c.setupSize;
    board.setup.pnp = PnpSettingBx;
    board.recovery.size = c.recoverySize;
    board.recovery.pnp = PnpSettingA0A1;
    const sim::BootResult result = sim::Boot(board);
    EXPECT_EQ(result.VariableCallsFor(u"Setup"), 1u);
    EXPECT_EQ(result.VariableCallsFor(u"SetupRecovery"), c.recoveryCalls);
    for (const sim::VariableCall& call : result.variableCalls) {
      EXPECT_EQ(call.sizeGiven, 925u) << "every read offers the whole buffer";
    }
    EXPECT_EQ(result.trapped, c.table == nullptr);
    const std::vector<std::string> lines = scenario::ConsoleLines(result.uart);
    if (c.table != nullptr) {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.table);
    }
  }
}

const std::regex NotFoundAssertion(
    "Config PnpSetting Start !!!\r\n"
    "\r\nASSERT_EFI_ERROR \\(Status = Not Found\\)\r\n"
    "ASSERT \\[Korrin\\] [A-Za-z0-9_]+\\.(cpp|h)\\([0-9]+\\): !EFI_ERROR \\(Status\\)\r\n");

TEST(VariableFallback, NeitherVariableStopsAtTheFailedStatusAssertion) {
  sim::BoardConfig board;
  board.setup.present = false;
  board.recovery.present = false;
  const sim::BootResult result = sim::Boot(board);
  EXPECT_TRUE(result.trapped);
  EXPECT_TRUE(std::regex_match(result.uart, NotFoundAssertion)) << result.uart;
  EXPECT_EQ(result.mailboxAccesses, 0u);
  EXPECT_EQ(result.trace.size(), 0u); // no trace unless asked

  const scenario::CliRun run = scenario::RunCli({"--no-setup", "--no-recovery"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, result.uart);
  EXPECT_NE(run.err.find("breakpoint"), std::string::npos) << run.err;
}

} // namespace
