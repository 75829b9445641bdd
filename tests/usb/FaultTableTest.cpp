// The fault table on the USB build's driver, whose text goes to the UART and the debug port.
#include "support/FaultTable.h"

#include <gtest/gtest.h>

namespace {

class FaultTable
    : public testing::TestWithParam<std::tuple<scenario::FaultTableCase, const char*>> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(FaultTable, BootEndsWithEveryRecordAndTheDeadOutputNamed) {
  scenario::CheckFaultTableCase(std::get<0>(GetParam()), std::get<1>(GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTable,
                         testing::Combine(testing::ValuesIn(scenario::FaultTable()),
                                          testing::Values("4", "5")),
                         scenario::FaultTableName);

} // namespace
