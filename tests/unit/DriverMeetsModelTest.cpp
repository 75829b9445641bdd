// Where the driver's own settings meet what the model states of the silicon and the platform's
// firmware, from their datasheets: the two are defined apart, so a wrong figure on either side
// fails here.
#include "model/board/Boot.h"
#include "model/devices/Uart16550.h"
#include "model/firmware/Firmware.h"
#include "model/machine/Machine.h"
#include "src/Driver/SetupVariable.h"
#include "src/Include/BuildSettings.h"
#include "src/Library/Console/SerialPort.h"
#include "tests/support/DefaultSettings.h"

#include <gtest/gtest.h>

namespace {

// The divisor the driver works out from its baud setting runs the model's UART, on the part's own
// clock, at exactly that rate.
TEST(DriverMeetsModel, TheDriversDivisorGivesItsBaudOnTheUartsClock) {
  sim::Machine machine;
  sim::Uart16550 uart{Settings::UartInitBase};
  machine.Attach(uart);
  ASSERT_EQ(UartLineInit(), EfiSuccess);
  EXPECT_DOUBLE_EQ(uart.BaudRate(), static_cast<double>(Settings::UartInitBaud));
  EXPECT_EQ(uart.BaudRate() * uart.Divisor() * sim::Uart16550::ClocksPerBit,
            static_cast<double>(sim::Uart16550::InputClockHz));
  // And a whole boot's line runs at the rate the summary reports, where the UART the text goes to
  // is the one the driver sets up.
  if (support::kTextUartSetUp) {
    const sim::BootResult boot = sim::Boot(sim::BoardConfig{});
    EXPECT_DOUBLE_EQ(boot.serialBaud, static_cast<double>(Settings::UartInitBaud));
  }
}

// The driver reads the configuration variable the platform's firmware writes: the same size, the
// option byte at the same place, the same value for selection by stepping.
TEST(DriverMeetsModel, TheDriverReadsTheSetupRecordTheFirmwareLaysOut) {
  EXPECT_EQ(SetupVariableSize, sim::SetupRecordSize);
  EXPECT_EQ(PnpSettingOffset, sim::PnpSettingByte);
  EXPECT_EQ(PnpSettingAuto, sim::PnpSelectByStepping);
}

} // namespace
