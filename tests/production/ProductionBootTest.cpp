// The production build (debug print and assertions off) held to the debug build: on every option
// byte at each stepping and on the fault table it leaves exactly the state the debug build leaves
// and prints nothing; the summary reports the model time it takes; where the debug build stops at
// an assertion, the production build goes on with what the configuration buffer holds.
#include "src/Driver/SetupVariable.h"
#include "tests/support/BuildOutcomes.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kReportedFailures = 8;

// The debug build's outcome of every case, from the program linked with it.
const std::map<std::string, scenario::Outcome>& DebugOutcomes() {
  static const std::map<std::string, scenario::Outcome> outcomes = [] {
    std::map<std::string, scenario::Outcome> read;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(KORRIN_DEBUG_OUTCOMES_PATH, "r"), pclose);
    if (!pipe) {
      return read;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
      scenario::Outcome outcome;
      if (scenario::ParseOutcomeLine(line, outcome)) {
        read.emplace(outcome.name, outcome);
      }
    }
    return read;
  }();
  return outcomes;
}

const scenario::Outcome* DebugOutcome(const std::string& name) {
  const auto found = DebugOutcomes().find(name);
  return found == DebugOutcomes().end() ? nullptr : &found->second;
}

TEST(ProductionBuild, LeavesTheDebugBuildsStateOnEveryOptionStepAndFaultAndPrintsNothing) {
  const std::vector<scenario::OutcomeCase> cases = scenario::OutcomeCases();
  ASSERT_EQ(DebugOutcomes().size(), cases.size()) << "the debug build's outcomes";
  int failures = 0;
  for (const scenario::OutcomeCase& c : cases) {
    const scenario::Outcome production = scenario::OutcomeOf(c.name, sim::Boot(c.board));
    scenario::RestartConsoles();
    const scenario::Outcome* debug = DebugOutcome(c.name);
    ASSERT_NE(debug, nullptr) << c.name;
    ASSERT_EQ(c.name.find("unparsed"), std::string::npos) << c.name;
    EXPECT_FALSE(debug->trapped) << c.name;
    if (!sim::HasFault(c.board.faults, sim::FaultKind::UartStuck)) {
      EXPECT_GT(debug->printed, 0u) << c.name << ": the debug build printed";
    }
    const bool same = production.state == debug->state && production.touched == debug->touched &&
                      production.trapped == debug->trapped && production.status == debug->status;
    if (!same || production.printed != 0) {
      ADD_FAILURE() << c.name << ": production " << scenario::OutcomeLine(production) << ", debug "
                    << scenario::OutcomeLine(*debug);
      if (++failures == kReportedFailures) {
        return;
      }
    }
  }
}

// The summary's model time is the boot's, on devices that take their own time; a healthy line
// and a dead one cost the same, since nothing is sent.
TEST(ProductionBuild, SummaryReportsTheModelTimeTheBootTakes) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {"healthy", {}}, {"uart stuck", {"uart-stuck"}}, {"timer stuck", {"timer-stuck"}}};
  const sim::BootResult healthy = sim::Boot(sim::BoardConfig{});
  ASSERT_GT(healthy.mailboxAccesses, 0u);
  for (const Case& c : cases) {
    sim::BoardConfig board;
    for (const std::string& fault : c.faults) {
      std::string error;
      ASSERT_TRUE(sim::flags::ParseFault(fault, board.faults, error)) << error;
    }
    const sim::BootResult boot = sim::Boot(board);
    const scenario::TempFile json("production-summary.json");
    std::vector<std::string> args = scenario::FaultArgs(c.faults);
    args.insert(args.end(), {"--summary-json", json.Path()});
    const scenario::CliRun run = scenario::RunCli(args);
    scenario::RestartConsoles();
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    const nlohmann::json summary = nlohmann::json::parse(json.Read(), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << c.name;
    EXPECT_DOUBLE_EQ(summary.at("model_time_ms").get<double>(),
                     static_cast<double>(boot.timeNs) / 1e6)
        << c.name;
    EXPECT_EQ(summary.at("accesses").get<uint64_t>(), boot.accesses) << c.name;
    // Told from what the model saw, not from text the build does not print.
    EXPECT_EQ(summary.at("table"), "Bx") << c.name;
    EXPECT_EQ(summary.at("records_programmed").get<uint64_t>(), 233u) << c.name;
    EXPECT_EQ(summary.at("serial_bytes").get<uint64_t>(), 0u) << c.name;
    EXPECT_EQ(summary.at("serial_ms").get<double>(), 0.0) << c.name;
    EXPECT_EQ(boot.timeNs, healthy.timeNs) << c.name;
    EXPECT_EQ(boot.registers, healthy.registers) << c.name;
  }
  // The mailbox's and the variable read's time alone: well under the debug build's 2.19 s.
  EXPECT_LT(healthy.timeNs, 5'000'000u);
  scenario::PrintModelTime("production default boot", scenario::RunCli({}).err);
}

// With assertions off a failed read returns, and the boot goes on with what the buffer holds: the
// bytes of a Setup that read short, or the zeros it starts with, which disable the programming.
TEST(ProductionBuild, FailedVariableReadGoesOnWithWhatTheBufferHolds) {
  struct Case {
    const char* name;
    std::optional<size_t> setupSize; // none: missing
    std::optional<size_t> recoverySize;
    const char* debugTwin; // the debug build's case with the same state, or none: no table
  };
  const Case cases[] = {
      {"both missing", std::nullopt, std::nullopt, nullptr},
      {"both one byte too large", SetupVariableSize + 1, SetupVariableSize + 1, nullptr},
      {"Setup one byte short, SetupRecovery missing", SetupVariableSize - 1, std::nullopt,
       "pnp=5,revision=5"},
      {"Setup one byte short, SetupRecovery too large", SetupVariableSize - 1,
       SetupVariableSize + 1, "pnp=5,revision=5"},
  };
  sim::BoardConfig disabled;
  disabled.setup.pnp = 0;
  const scenario::Outcome untouched = scenario::OutcomeOf("", sim::Boot(disabled));
  for (const Case& c : cases) {
    sim::BoardConfig board;
    board.idealDevices = true;
    board.setup.present = c.setupSize.has_value();
    board.setup.size = c.setupSize;
    board.setup.pnp = 5;
    board.recovery.present = c.recoverySize.has_value();
    board.recovery.size = c.recoverySize;
    board.recovery.pnp = 4;
    const sim::BootResult boot = sim::Boot(board);
    scenario::RestartConsoles();
    EXPECT_FALSE(boot.trapped) << c.name;
    EXPECT_EQ(boot.status, EfiSuccess) << c.name;
    EXPECT_EQ(boot.uart, "") << c.name;
    EXPECT_EQ(boot.VariableCallsFor(u"SetupRecovery"), 1u) << c.name;
    const scenario::Outcome outcome = scenario::OutcomeOf("", boot);
    if (c.debugTwin == nullptr) {
      EXPECT_EQ(outcome.touched, 0u) << c.name;
      EXPECT_EQ(outcome.state, untouched.state) << c.name;
    } else {
      const scenario::Outcome* debug = DebugOutcome(c.debugTwin);
      ASSERT_NE(debug, nullptr);
      EXPECT_EQ(outcome.state, debug->state) << c.name << ": the short Setup's option byte";
      EXPECT_EQ(outcome.touched, debug->touched) << c.name;
    }
  }
}

// The summary names the variable and the byte the table came from on every path, a failed read
// after a short one and no read at all included: the driver goes on with its buffer, and the
// summary says whose bytes were there.
TEST(ProductionBuild, TheSummaryNamesTheVariableAndByteThatChoseTheTable) {
  struct Case {
    std::vector<std::string> args;
    nlohmann::json variable;
    int pnp;
    std::string table;
    std::string summary; // a line the summary holds
  };
  const Case cases[] = {
      {{}, "Setup", 3, "Bx", "; PnpSetting 3 selects by stepping; stepping 2 takes the Bx table\n"},
      {{"--setup-size", "900", "--no-recovery", "--pnp", "4"},
       "Setup",
       4,
       "A0/A1",
       "variable Setup, 900 bytes, read short (900 of 925 bytes), built by the tool, then "
       "SetupRecovery Not Found; PnpSetting 4\n"},
      {{"--setup-size", "800", "--no-recovery", "--pnp", "4"},
       "Setup",
       0,
       "none",
       "PnpSetting 0 (byte 818 of the driver's cleared buffer: Setup's data ends before it) "
       "disables the configuration\n"},
      {{"--no-setup", "--no-recovery"},
       nullptr,
       0,
       "none",
       "PnpSetting 0 (byte 818 of the driver's cleared buffer: no variable could be read) "
       "disables the configuration\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    const scenario::TempFile json("production-choice.json");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--summary-json", json.Path()});
    const scenario::CliRun run = scenario::RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
    const nlohmann::json summary = nlohmann::json::parse(json.Read());
    EXPECT_EQ(summary.at("variable"), c.variable);
    EXPECT_EQ(summary.at("pnp_setting"), c.pnp);
    EXPECT_EQ(summary.at("table"), c.table);
  }
}

// The start-up assertions return too: a HOB list that cannot be found, or is null, is captured
// and never read, and the boot programs what a healthy one does.
TEST(ProductionBuild, StartUpGoesOnPastAMissingHobList) {
  const scenario::Outcome healthy = scenario::OutcomeOf("", sim::Boot(sim::BoardConfig{}));
  for (const sim::HobEntry entry : {sim::HobEntry::Missing, sim::HobEntry::NullTable}) {
    sim::BoardConfig board;
    board.firmware.hobEntry = entry;
    const sim::BootResult boot = sim::Boot(board);
    scenario::RestartConsoles();
    EXPECT_FALSE(boot.trapped);
    EXPECT_EQ(boot.status, EfiSuccess);
    EXPECT_EQ(boot.uart, "");
    const scenario::Outcome outcome = scenario::OutcomeOf("", boot);
    EXPECT_EQ(outcome.state, healthy.state);
    EXPECT_EQ(outcome.touched, healthy.touched);
  }
}

TEST(ProductionBuild, VersionReportsItsOutputSettings) {
  const scenario::CliRun version = scenario::RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("\nKORRIN_DEBUG_PROPERTY_MASK=0x0\n"), std::string::npos)
      << version.out;
}

} // namespace
