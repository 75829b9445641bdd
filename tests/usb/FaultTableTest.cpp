// The fault table on the USB build's driver, whose text goes to the UART and the debug port.
#include "tests/support/FaultTable.h"

#include <gtest/gtest.h>

namespace {

class FaultTable : public testing::TestWithParam<scenario::FaultTableRun> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(FaultTable, BootEndsWithEveryRecordAndTheDeadOutputNamed) {
  ASSERT_NO_FATAL_FAILURE(scenario::CheckFaultTableCase(GetParam().fault, GetParam().pnp, true));
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTable, testing::ValuesIn(scenario::FaultTableRuns()),
                         scenario::FaultTableName);

} // namespace
