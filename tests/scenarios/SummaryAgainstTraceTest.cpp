// The summary tells what the trace of the same run shows: for every board and fault, each fact
// that the trace can witness is counted from the trace and held against the summary's JSON.
#include "model/board/Board.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a trace witnesses, counted line by line ("mem w32 0xE00000D0 0x100018F0 # ...").
struct TraceCounts {
  uint64_t accesses = 0;
  uint64_t mailboxAccesses = 0;
  uint64_t mailboxCommands = 0;
  uint64_t serialBytes = 0; // written to the holding register with the divisor latch closed
  // Kept in trace order, so the last element is the latest read; empty when the boot never read
  // the register.
  std::vector<uint64_t> revisionsRead;
};

TraceCounts Count(const std::string& trace) {
  TraceCounts counts;
  std::istringstream lines(trace);
  bool divisorLatch = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string space, kind, address, value;
    if (!(words >> space >> kind) || space == "cpu") {
      continue;
    }
    words >> address >> value;
    ++counts.accesses;
    const uint64_t at = std::stoull(address, nullptr, 16);
    const uint64_t data = std::stoull(value, nullptr, 16);
    if (space == "mem" && kind.ends_with("32") && at >= 0xE00000D0 && at <= 0xE00000D8) {
      ++counts.mailboxAccesses;
      counts.mailboxCommands += kind == "w32" && at == 0xE00000D0 ? 1 : 0;
    } else if (space == "mem" && kind == "r8" && at == 0xE00F8008) {
      counts.revisionsRead.push_back(data);
    } else if (space == "io" && kind == "w8" && at == sim::SerialBase + 3) {
      divisorLatch = (data & 0x80) != 0;
    } else if (space == "io" && kind == "w8" && at == sim::SerialBase && !divisorLatch) {
      ++counts.serialBytes;
    }
  }
  return counts;
}

struct Run {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::vector<std::string> args;
};

class SummaryAgainstTrace : public testing::TestWithParam<Run> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(SummaryAgainstTrace, EveryFactTheTraceWitnessesAgrees) {
  const scenario::TempFile trace("trace.txt");
  const scenario::TempFile summary("summary.json");
  std::vector<std::string> args = GetParam().args;
  args.insert(args.end(), {"--trace", trace.Path(), "--summary-json", summary.Path()});
  const scenario::CliRun run = scenario::RunCli(args);
  // Any status but 2 goes on to the comparison: a boot that stops at the trap exits with 3 and its
  // facts must still agree.
  ASSERT_NE(run.status, 2) << run.err;
  const nlohmann::json facts = nlohmann::json::parse(summary.Read());
  const TraceCounts counts = Count(trace.Read());

  EXPECT_EQ(facts["accesses"], counts.accesses);
  EXPECT_EQ(facts["mailbox_accesses"], counts.mailboxAccesses);
  EXPECT_EQ(facts["mailbox_commands"], counts.mailboxCommands);
  // Three commands make one record, so 516 commands are 172 records; the division drops an
  // unfinished record.
  EXPECT_EQ(facts["records_programmed"], counts.mailboxCommands / 3);
  EXPECT_EQ(facts["serial_bytes"], counts.serialBytes);
  EXPECT_EQ(facts["revision_read"], !counts.revisionsRead.empty());
  // back() on an empty vector is undefined, hence the guard.
  if (!counts.revisionsRead.empty()) {
    EXPECT_EQ(facts["revision"], counts.revisionsRead.back());
  }
  const std::string table = facts["table"];
  const uint64_t records = facts["records_programmed"];
  // The record count alone tells the table: 0 is none, 172 is A0/A1, any other count is Bx.
  EXPECT_EQ(table, records == 0 ? "none" : records == 172 ? "A0/A1" : "Bx") << run.err;
}

// NoVariable covers the zero side: it stops before any mailbox access, so the table must be
// "none".
INSTANTIATE_TEST_SUITE_P(
    BoardsAndFaults, SummaryAgainstTrace,
    testing::Values(Run{"Default", {}}, Run{"Q35", {"--board", "q35"}},
                    Run{"UartStuck", {"--fault", "uart-stuck"}},
                    Run{"Q35UartStuck", {"--board", "q35", "--fault", "uart-stuck"}},
                    Run{"TimerStuck", {"--fault", "timer-stuck"}},
                    Run{"ForcedA0A1", {"--pnp", "4"}}, Run{"Disabled", {"--pnp", "0"}},
                    Run{"A0ByStepping", {"--revision", "0x02", "--ideal-devices"}},
                    Run{"NoSetup", {"--no-setup", "--recovery-pnp", "5"}},
                    Run{"NoVariable", {"--no-setup", "--no-recovery"}}),
    [](const testing::TestParamInfo<Run>& info) { return std::string(info.param.name); });

} // namespace
