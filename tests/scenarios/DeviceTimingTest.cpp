// Whole boots against devices that take time: a healthy boot lasts what its serial line needs,
// the devices see no driver fault, and ideal devices change the time but not one byte of output.
#include "tests/support/DefaultSettings.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using scenario::FileRun;
using scenario::RunCliWithFiles;

// The driver keeps the UART's line busy from the first byte to the last, so its boot takes the
// line's time; the rest of its work hides behind the bytes in flight.
TEST(DeviceTiming, HealthyBootLastsItsSerialLineTime) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  sim::BoardConfig board;
  const sim::BootResult strict = sim::Boot(board);
  board.idealDevices = true;
  const sim::BootResult ideal = sim::Boot(board);

  const double seconds = static_cast<double>(strict.timeNs) / 1e9;
  EXPECT_NEAR(strict.serialSeconds, 2.194, 0.001);
  EXPECT_LT(std::abs(seconds / strict.serialSeconds - 1), 0.05) << seconds;
  EXPECT_EQ(strict.uartLostBytes, 0u);
  EXPECT_EQ(strict.uartPollsSinceLastByte, 0u);
  EXPECT_TRUE(strict.modelFaults.empty());

  EXPECT_EQ(ideal.uart, strict.uart);
  EXPECT_EQ(ideal.registers, strict.registers);
  EXPECT_LT(static_cast<double>(ideal.timeNs) / 1e9, strict.serialSeconds / 10);
  std::printf("[ figures  ] model time %.3f s strict, %.3f s ideal; serial line %.3f s\n", seconds,
              static_cast<double>(ideal.timeNs) / 1e9, strict.serialSeconds);
}

// On a bus whose port reads cost a tenth, the driver polls the line status ten times as often
// for each byte; the text, the registers and the summary's facts stay those of the LPC board.
TEST(DeviceTiming, FastBusChangesNoOutput) {
  KORRIN_ASSUMES_THE_TEXT_UART_SET_UP();
  const FileRun lpc = RunCliWithFiles({});
  const FileRun fast = RunCliWithFiles({"--bus", "fast"});
  EXPECT_EQ(fast.run.status, 0) << fast.run.err;
  EXPECT_TRUE(fast.run.out == lpc.run.out) << "stdout differs";
  EXPECT_EQ(fast.dump, lpc.dump);
  EXPECT_EQ(fast.run.err.find("uart"), std::string::npos) << fast.run.err;
  EXPECT_EQ(fast.run.err.find("model fault"), std::string::npos) << fast.run.err;
}

// korrin-sim with and without --ideal-devices: stdout, the register dump and the debug port's
// bytes are the same, on boards that take each way through the driver.
TEST(DeviceTiming, IdealDevicesChangeNoOutput) {
  const std::vector<std::vector<std::string>> kBoards = {
      {},
      {"--revision", "0x01"},
      {"--pnp", "0"},
      {"--no-setup", "--no-recovery"},
      {"--board", "q35"},
  };
  for (const std::vector<std::string>& args : kBoards) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> idealArgs = args;
    idealArgs.push_back("--ideal-devices");
    const FileRun strict = RunCliWithFiles(args);
    const FileRun ideal = RunCliWithFiles(idealArgs);
    EXPECT_EQ(ideal.run.status, strict.run.status);
    EXPECT_TRUE(ideal.run.out == strict.run.out) << "stdout differs";
    EXPECT_EQ(ideal.dump, strict.dump);
    EXPECT_EQ(ideal.usbOut, strict.usbOut);
    EXPECT_EQ(strict.run.err.find("model fault"), std::string::npos) << strict.run.err;
  }
}

} // namespace
