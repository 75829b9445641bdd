// The USB-only build sets the UART up and never writes it: a fault on it is without effect, and
// so said.
#include "tests/support/FaultIdle.h"

#include <gtest/gtest.h>

namespace {

TEST(FaultIdle, TheUartIsIdleOnTheUsbOnlyBuild) {
  scenario::ExpectIdleChecks({{"the UART", true}, {"the debug device", false}});
}

} // namespace
