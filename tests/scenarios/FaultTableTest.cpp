// The fault table on korrin-sim's driver, whose only output is the UART: the debug device's
// faults change nothing.
#include "tests/support/FaultTable.h"

#include <gtest/gtest.h>

namespace {

class FaultTable : public testing::TestWithParam<scenario::FaultTableRun> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(FaultTable, BootEndsWithEveryRecordAndTheDeadOutputNamed) {
  ASSERT_NO_FATAL_FAILURE(scenario::CheckFaultTableCase(GetParam().fault, GetParam().pnp, false));
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTable, testing::ValuesIn(scenario::FaultTableRuns()),
                         scenario::FaultTableName);

} // namespace
