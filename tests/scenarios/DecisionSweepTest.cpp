// Every (option byte, revision ID) pair, booted through the model: each boot ends, prints exactly
// the text of the table the rules select (or the disabled message) and leaves exactly that
// table's registers. Then the option bytes that matter against every state of the two variables.
// Sharded so CTest runs the shards side by side; ideal devices, since the decisions and the text
// are the same on a line that takes no time, and 65,536 boots at the line's pace would not be
// quick.
#include "model/board/Boot.h"
#include "src/Driver/SetupVariable.h"
#include "tests/scenarios/ExpectedBoot.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using scenario::Expected;
using scenario::ExpectedTable;
using scenario::SelectedTable;

constexpr int kShards = 16;
constexpr unsigned kPairs = 256 * 256;
// A broken rule would fail thousands of pairs: report the first few, not all of them.
constexpr int kReportedFailures = 8;

class DecisionSweep : public testing::TestWithParam<int> {
protected:
  // Records one failed boot; false once enough have been reported.
  bool Fail(const std::string& what) {
    ADD_FAILURE() << what;
    return ++failures_ < kReportedFailures;
  }

private:
  int failures_ = 0;
};

std::string PairName(unsigned pnp, unsigned revision) {
  char name[64];
  std::snprintf(name, sizeof name, "PnpSetting %u, revision 0x%02X", pnp, revision);
  return name;
}

// What went wrong with a boot, or empty when it is what `expected` says.
std::string Mismatch(const sim::BootResult& boot, const scenario::ExpectedBoot& expected) {
  if (boot.trapped) {
    return "stopped at the trap";
  }
  if (boot.status != EfiSuccess) {
    return "status " + std::to_string(boot.status);
  }
  if (boot.uart != expected.text) {
    const size_t at = std::mismatch(boot.uart.begin(), boot.uart.end(), expected.text.begin(),
                                    expected.text.end())
                          .first -
                      boot.uart.begin();
    return "text differs at byte " + std::to_string(at) + ": [" + boot.uart.substr(at, 60) +
           "] instead of [" + expected.text.substr(at, 60) + "]";
  }
  if (boot.registers != expected.registers) {
    return "register values differ";
  }
  if (boot.touched != expected.touched) {
    return std::to_string(boot.touched.size()) + " registers touched instead of " +
           std::to_string(expected.touched.size());
  }
  return "";
}

TEST_P(DecisionSweep, EveryOptionAndRevisionPair) {
  unsigned boots = 0;
  for (unsigned pair = static_cast<unsigned>(GetParam()); pair < kPairs; pair += kShards) {
    const unsigned pnp = pair >> 8;
    const unsigned revision = pair & 0xFF;
    sim::BoardConfig board;
    board.idealDevices = true;
    board.setup.pnp = static_cast<uint8_t>(pnp);
    board.revision = static_cast<uint8_t>(revision);
    const ExpectedTable table = SelectedTable(board.setup.pnp.value(), board.revision);
    const std::string mismatch = Mismatch(sim::Boot(board), Expected(table));
    ++boots;
    if (!mismatch.empty() &&
        !Fail(PairName(pnp, revision) + " (" + Name(table) + " table): " + mismatch)) {
      return;
    }
  }
  EXPECT_EQ(boots, kPairs / kShards);
}

// How a variable is found: whole, absent, one byte short, one byte too large.
enum class Variable { Present, Missing, Short, TooLarge };
constexpr Variable kVariables[] = {Variable::Present, Variable::Missing, Variable::Short,
                                   Variable::TooLarge};
constexpr const char* kVariableNames[] = {"present", "missing", "short", "too large"};
constexpr uint8_t kOptions[] = {3, 4, 5, 0};
constexpr uint8_t kRevisions[] = {0x00, 0x02, 0x04, 0x05, 0xFF};

sim::VariableSetup VariableIn(Variable state, uint8_t pnp) {
  sim::VariableSetup variable;
  variable.present = state != Variable::Missing;
  variable.size = state == Variable::Short      ? SetupVariableSize - 1
                  : state == Variable::TooLarge ? SetupVariableSize + 1
                                                : SetupVariableSize;
  variable.pnp = pnp;
  return variable;
}

const std::regex
    kFailedRead("Config PnpSetting Start !!!\r\n"
                "\r\nASSERT_EFI_ERROR \\(Status = (Not Found|Buffer Too Small)\\)\r\n"
                "ASSERT \\[Korrin\\] [^\r\n]+\\([0-9]+\\): !EFI_ERROR \\(Status\\)\r\n");

TEST_P(DecisionSweep, OptionsAgainstEveryStateOfBothVariables) {
  constexpr unsigned kCases = 4 * 4 * 4 * 4 * std::size(kRevisions);
  for (unsigned c = static_cast<unsigned>(GetParam()); c < kCases; c += kShards) {
    const unsigned setupState = c % 4, recoveryState = c / 4 % 4;
    const uint8_t setupPnp = kOptions[c / 16 % 4], recoveryPnp = kOptions[c / 64 % 4];
    sim::BoardConfig board;
    board.idealDevices = true;
    board.setup = VariableIn(kVariables[setupState], setupPnp);
    board.recovery = VariableIn(kVariables[recoveryState], recoveryPnp);
    board.revision = kRevisions[c / 256];
    const std::string name =
        std::string("Setup ") + kVariableNames[setupState] + " with " + std::to_string(setupPnp) +
        ", SetupRecovery " + kVariableNames[recoveryState] + " with " +
        std::to_string(recoveryPnp) + ", revision " + std::to_string(board.revision) + ": ";
    const sim::BootResult boot = sim::Boot(board);

    // Setup counts only when it reads whole; SetupRecovery only needs to read at all.
    const bool setupReads = kVariables[setupState] == Variable::Present;
    const bool recoveryReads = kVariables[recoveryState] == Variable::Present ||
                               kVariables[recoveryState] == Variable::Short;
    std::string mismatch;
    if (boot.VariableCallsFor(u"SetupRecovery") != (setupReads ? 0u : 1u)) {
      mismatch = "SetupRecovery read " + std::to_string(boot.VariableCallsFor(u"SetupRecovery")) +
                 " times";
    } else if (setupReads || recoveryReads) {
      const uint8_t pnp = setupReads ? setupPnp : recoveryPnp;
      mismatch = Mismatch(boot, Expected(SelectedTable(pnp, board.revision)));
    } else {
      const char* status =
          kVariables[recoveryState] == Variable::Missing ? "Not Found" : "Buffer Too Small";
      if (!boot.trapped) {
        mismatch = "did not stop at the trap";
      } else if (!std::regex_match(boot.uart, kFailedRead) ||
                 boot.uart.find(status) == std::string::npos) {
        mismatch = "failed-read text: " + boot.uart;
      } else if (!boot.touched.empty()) {
        mismatch = "registers touched";
      }
    }
    if (!mismatch.empty() && !Fail(name + mismatch)) {
      return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, DecisionSweep, testing::Range(0, kShards),
                         [](const testing::TestParamInfo<int>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Shard%02d", info.param);
                           return std::string(name);
                         });

} // namespace
