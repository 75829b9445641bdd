// Whole boots of the USB-enabled build whose debug port fails for a while and then works, as a
// real cable does: a NAK run delays the text but loses none of it, and a device error costs
// only the message it hit.
#include "model/board/Boot.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scenario::FileRun;
using scenario::RunCliWithFiles;

class UsbTransientFault : public testing::Test {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
  static const FileRun& Healthy() {
    static const FileRun healthy = RunCliWithFiles({});
    return healthy;
  }
};

// The first packet waits through the NAKs, then every byte arrives, once and in order.
TEST_F(UsbTransientFault, NakOnTheFirstTransactionsDelaysButLosesNothing) {
  const FileRun boot = RunCliWithFiles({"--fault", "usb-nak-first=1000"});
  ASSERT_EQ(boot.run.status, 0) << boot.run.err;
  EXPECT_TRUE(boot.usbOut == Healthy().run.out) << "debug-port text";
  EXPECT_TRUE(boot.run.out == Healthy().run.out) << "serial text";
  EXPECT_EQ(boot.dump, Healthy().dump);
  EXPECT_NE(boot.run.err.find("22980 bytes in 3283 packets (237 messages) of 4283 transactions"),
            std::string::npos)
      << boot.run.err;
  EXPECT_EQ(boot.run.err.find(" dead after "), std::string::npos) << boot.run.err;
  scenario::PrintModelTime("usb-nak-first=1000", boot.run.err);
}

// Three errors end the first message's first packet with a device error; the next message
// starts again with that packet's toggle, and every later message arrives whole.
TEST_F(UsbTransientFault, ErrorOnTheFirstThreeTransactionsCostsOnlyTheFirstMessage) {
  const FileRun boot = RunCliWithFiles({"--fault", "usb-error-first=3"});
  ASSERT_EQ(boot.run.status, 0) << boot.run.err;
  const std::string& text = Healthy().run.out;
  const std::string firstMessage = "Config PnpSetting Start !!!\r\n";
  ASSERT_TRUE(text.starts_with(firstMessage));
  EXPECT_TRUE(boot.usbOut == text.substr(firstMessage.size())) << "debug-port text";
  EXPECT_TRUE(boot.run.out == text) << "serial text";
  EXPECT_EQ(boot.dump, Healthy().dump);
  EXPECT_NE(boot.run.err.find("(236 messages) of 3281 transactions"), std::string::npos)
      << boot.run.err;
  EXPECT_EQ(boot.run.err.find(" dead after "), std::string::npos) << boot.run.err;
  EXPECT_EQ(boot.run.err.find("discarded"), std::string::npos) << boot.run.err;
  scenario::PrintModelTime("usb-error-first=3", boot.run.err);
}

// The debug port's bytes do not depend on the devices' timing either.
TEST_F(UsbTransientFault, IdealDevicesChangeNoOutput) {
  for (const std::vector<std::string>& faults :
       {std::vector<std::string>{}, std::vector<std::string>{"--fault", "usb-error-first=3"}}) {
    std::vector<std::string> ideal = faults;
    ideal.push_back("--ideal-devices");
    const FileRun strictRun = faults.empty() ? Healthy() : RunCliWithFiles(faults);
    const FileRun idealRun = RunCliWithFiles(ideal);
    EXPECT_TRUE(idealRun.usbOut == strictRun.usbOut) << "debug-port text";
    EXPECT_TRUE(idealRun.run.out == strictRun.run.out) << "serial text";
    EXPECT_EQ(idealRun.dump, strictRun.dump);
  }
}

} // namespace
