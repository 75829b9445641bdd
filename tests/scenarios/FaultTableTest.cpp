// The fault table on korrin-sim's driver, whose only output is the UART: the debug device's
// faults change nothing.
#include "support/FaultTable.h"

#include <gtest/gtest.h>

namespace {

class FaultTable
    : public testing::TestWithParam<std::tuple<scenario::FaultTableCase, const char*>> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(FaultTable, BootEndsWithEveryRecordAndTheDeadOutputNamed) {
  scenario::CheckFaultTableCase(std::get<0>(GetParam()), std::get<1>(GetParam()), false);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTable,
                         testing::Combine(testing::ValuesIn(scenario::FaultTable()),
                                          testing::Values("4", "5")),
                         scenario::FaultTableName);

} // namespace
