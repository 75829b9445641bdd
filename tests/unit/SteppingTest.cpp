/*
 * Runs GetSocStepping against a simulated machine once per revision ID, and requires both the
 * expected stepping code and a trace that holds a single one-byte memory read of that register.
 */
#include "model/machine/Machine.h"
#include "src/Driver/SocStepping.h"
#include "tests/support/RevisionId.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct SteppingCase {
  uint8_t revisionId;
  int32_t stepping;
};

// Revisions 0x01 to 0x0E map in pairs to codes 0 to 6, so 0x05 and 0x06 both give 2; the values
// tried outside that range give 8.
const SteppingCase kSteppingCases[] = {
    {0x00, 8}, {0x01, 0}, {0x02, 0}, {0x03, 1}, {0x04, 1}, {0x05, 2}, {0x06, 2},
    {0x07, 3}, {0x08, 3}, {0x09, 4}, {0x0A, 4}, {0x0B, 5}, {0x0C, 5}, {0x0D, 6},
    {0x0E, 6}, {0x0F, 8}, {0x10, 8}, {0x7F, 8}, {0x80, 8}, {0xFF, 8},
};

class SocStepping : public testing::TestWithParam<SteppingCase> {};

TEST_P(SocStepping, OneByteReadOfTheRevisionIdGivesTheCode) {
  const SteppingCase& c = GetParam();
  sim::Machine machine;
  support::RevisionId lpc(c.revisionId);
  machine.Attach(lpc);
  machine.SetTracing(true);

  EXPECT_EQ(GetSocStepping(), c.stepping);

  char expected[40];
  std::snprintf(expected, sizeof expected, "mem r8 0xE00F8008 0x%02X", c.revisionId);
  ASSERT_EQ(machine.Trace().size(), 1u);
  EXPECT_EQ(sim::FormatAccess(machine.Trace()[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(RevisionIds, SocStepping, testing::ValuesIn(kSteppingCases),
                         [](const auto& info) {
                           char name[16];
                           // Two hex digits keep each case name distinct and within the characters
                           // gtest accepts, as in Rev0A.
                           std::snprintf(name, sizeof name, "Rev%02X", info.param.revisionId);
                           return std::string(name);
                         });

} // namespace
