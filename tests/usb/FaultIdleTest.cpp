// Every fault row's idle check on the USB build: its boot writes the UART and sends to the debug
// port, so no fault on them is without effect; the PM timer is read once a NAK makes the port
// pause, and not before.
#include "tests/support/FaultIdle.h"

#include <gtest/gtest.h>

namespace {

TEST(FaultIdle, EachIdleCheckHoldsOnTheUsbBuild) {
  scenario::ExpectIdleChecks(
      {{"the UART", false}, {"the debug device", false}, {"the debug-port bus", false}});
  scenario::ExpectIdleChecks({{"the PM timer", true}});
  scenario::ExpectIdleChecks({{"the PM timer", false}}, {"usb-nak-first=2"});
}

} // namespace
