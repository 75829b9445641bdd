#include "src/Driver/PwrPerfEntry.h"
#include "model/devices/Uart16550.h"
#include "model/firmware/Firmware.h"
#include "model/machine/Machine.h"
#include "src/Driver/SetupVariable.h"
#include "src/Include/BuildSettings.h"
#include "src/Library/Uefi/UefiGlobals.h"
#include "tests/support/Cases.h"
#include "tests/support/RevisionId.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Offset of the option byte in both variables; a variable needs at least 819 bytes to include it.
constexpr size_t kPnpSettingOffset = 818;

std::vector<uint8_t> Variable(size_t size, uint8_t pnpSetting) {
  // The filler differs from the option values in the cases, so those can only come from offset
  // 818.
  std::vector<uint8_t> data(size, 0xA5);
  if (size > kPnpSettingOffset) {
    data[kPnpSettingOffset] = pnpSetting;
  }
  return data;
}

struct Call {
  std::u16string name;
  uint64_t sizeGiven;
  bool operator==(const Call&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it in failure messages; a
// std::u16string cannot go to a narrow stream.
void PrintTo(const Call& call, std::ostream* os) {
  *os << (call.name == u"Setup" ? "Setup" : "SetupRecovery") << "/" << call.sizeGiven;
}

enum class Outcome { A0A1, Bx, Disabled };

struct EntryCase {
  const char* name;
  // An empty optional means the firmware has no such variable, a separate case from one of the
  // wrong size.
  std::optional<std::vector<uint8_t>> setup;
  std::optional<std::vector<uint8_t>> recovery;
  uint8_t revisionId;
  std::vector<Call> calls;
  // True only for option 3, the one that consults the revision register.
  bool steppingRead;
  Outcome outcome;
};

const std::vector<Call> kSetupOnly = {{u"Setup", 925}};
const std::vector<Call> kBoth = {{u"Setup", 925}, {u"SetupRecovery", 925}};

// Option 3 goes by revision: 0x02 and 0x04 take A0/A1, 0x05 and 0x00 take Bx. Options 4 and 5
// force A0/A1 and Bx, and the rows that force a table use a revision that would choose the other
// one. Option 6 disables. In the last row "Setup" puts 4 at offset 818 and the 100 recovery bytes
// end well before it, so 4 stands.
const EntryCase kEntryCases[] = {
    {"SetupAutoA0", Variable(925, 3), Variable(925, 5), 0x02, kSetupOnly, true, Outcome::A0A1},
    {"SetupAutoA1", Variable(925, 3), std::nullopt, 0x04, kSetupOnly, true, Outcome::A0A1},
    {"SetupAutoB0", Variable(925, 3), std::nullopt, 0x05, kSetupOnly, true, Outcome::Bx},
    {"SetupAutoUnknownRevision", Variable(925, 3), std::nullopt, 0x00, kSetupOnly, true,
     Outcome::Bx},
    {"SetupForcesA0A1", Variable(925, 4), std::nullopt, 0x05, kSetupOnly, false, Outcome::A0A1},
    {"SetupForcesBx", Variable(925, 5), std::nullopt, 0x02, kSetupOnly, false, Outcome::Bx},
    {"SetupDisabled6", Variable(925, 6), Variable(925, 4), 0x02, kSetupOnly, false,
     Outcome::Disabled},
    {"SetupMissing", std::nullopt, Variable(925, 5), 0x02, kBoth, false, Outcome::Bx},
    {"SetupShort", Variable(924, 4), Variable(925, 5), 0x02, kBoth, false, Outcome::Bx},
    {"SetupTooLarge", Variable(926, 4), Variable(925, 5), 0x02, kBoth, false, Outcome::Bx},
    // A short recovery read leaves the option byte as cleared: disabled, not stack contents.
    {"RecoveryShortOfTheOption", std::nullopt, Variable(818, 0), 0x02, kBoth, false,
     Outcome::Disabled},
    // Both reads share the buffer: a short "Setup" still supplies the byte the recovery lacks.
    {"ShortReadsShareTheBuffer", Variable(900, 4), Variable(100, 5), 0x05, kBoth, false,
     Outcome::A0A1},
};

class PwrPerfEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(PwrPerfEntry, ReadsTheVariablesAndSelectsTheTable) {
  const EntryCase& c = GetParam();
  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  uart.SetIdeal(true); // the selection, not the line's pace
  support::RevisionId lpc(c.revisionId);
  machine.Attach(uart);
  machine.Attach(lpc);
  sim::Firmware firmware;
  if (c.setup) {
    firmware.SetVariable(u"Setup", sim::SetupVariableGuid, *c.setup);
  }
  if (c.recovery) {
    firmware.SetVariable(u"SetupRecovery", sim::SetupVariableGuid, *c.recovery);
  }
  gRT = firmware.SystemTable()->RuntimeServices;
  machine.SetTracing(true);

  EXPECT_EQ(PwrPerfEntryPoint(firmware.ImageHandle(), firmware.SystemTable()), EfiSuccess);

  std::vector<Call> calls;
  for (const sim::VariableCall& call : firmware.VariableCalls()) {
    calls.push_back({call.name, call.sizeGiven});
  }
  EXPECT_EQ(calls, c.calls);
  EXPECT_EQ(lpc.reads, c.steppingRead ? 1 : 0);

  const std::string start = "Config PnpSetting Start !!!\r\n";
  const std::string pass = "Korrin Power & Performance\r\n";
  const std::string end = "Config PnpSetting End !!!\r\n";
  const std::string& text = uart.Transmitted();
  ASSERT_EQ(text.compare(0, start.size(), start), 0) << text;
  const std::string rest = text.substr(start.size());
  switch (c.outcome) {
  case Outcome::Disabled:
    EXPECT_EQ(rest, "Pnp setting is disabled. SkipConfi\r\nPnpSetting End !!!\r\n");
    for (const sim::Access& access : machine.Trace()) {
      EXPECT_NE(access.space, sim::Space::Memory) << sim::FormatAccess(access);
    }
    break;
  case Outcome::A0A1:
  case Outcome::Bx: {
    const std::string table = c.outcome == Outcome::A0A1 ? "A0/A1 PNP Power & Performance table\r\n"
                                                         : "Bx PNP Power & Performance table\r\n";
    EXPECT_EQ(rest.compare(0, table.size() + pass.size(), table + pass), 0) << rest;
    EXPECT_EQ(rest.compare(rest.size() - end.size(), end.size(), end), 0);
    size_t lines = 0;
    for (size_t at = rest.find("Output PwrPerf Register:"); at != std::string::npos;
         at = rest.find("Output PwrPerf Register:", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, c.outcome == Outcome::A0A1 ? 172u : 233u);
    break;
  }
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, PwrPerfEntry, testing::ValuesIn(kEntryCases), support::CaseName{});

} // namespace
