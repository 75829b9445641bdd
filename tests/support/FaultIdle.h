// Each fault row alone on a boot of this test binary's driver build, and the idle notes the
// boot draws: every row's idle check, held in each build to what that build's boot uses.
#pragma once

#include "model/board/Boot.h"
#include "tests/support/ScenarioHelpers.h"
#include "tool/flags/FaultRows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace scenario {

// The row's fault as the command line spells it: with a count of 25 where it takes one.
inline std::string RowSpelling(const sim::flags::FaultRow& row) {
  return std::string(row.spelling) + (row.takesCount ? "=25" : "");
}

// Each row on a device of `idleByDevice`: idle in this build's boot or not, as the map says.
// `extra` faults go beside each row's (one that makes the build use the device, say).
inline void ExpectIdleChecks(const std::map<std::string_view, bool>& idleByDevice,
                             const std::vector<std::string>& extra = {}) {
  for (const sim::flags::FaultRow& row : sim::flags::FaultRows()) {
    const auto expected = idleByDevice.find(row.device->name);
    if (expected == idleByDevice.end()) {
      continue;
    }
    const std::string spelling = RowSpelling(row);
    SCOPED_TRACE(spelling);
    sim::BoardConfig board;
    board.idealDevices = true;
    board.setup.pnp = 0; // the shortest boot that still prints
    std::string error;
    ASSERT_TRUE(sim::flags::ParseFault(spelling, board.faults, error)) << error;
    for (const std::string& fault : extra) {
      ASSERT_TRUE(sim::flags::ParseFault(fault, board.faults, error)) << error;
    }
    const std::vector<std::string> notes =
        sim::flags::IdleFaults({board.faults.front()}, sim::Boot(board));
    RestartConsoles();
    const std::vector<std::string> idle = {spelling + ": " + std::string(row.device->idleNote)};
    EXPECT_EQ(notes, expected->second ? idle : std::vector<std::string>{});
  }
}

} // namespace scenario
