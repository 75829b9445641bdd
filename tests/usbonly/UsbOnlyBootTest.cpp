// The build for a board debugged over USB alone: serial output off, debug-port output on. The
// UART is still set up at start-up, so the line is sane for anyone else, but never written; the
// debug port carries, byte for byte, what the serial build prints on the same board.
#include "model/board/Boot.h"
#include "model/machine/Machine.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

bool IsUartAccess(const std::string& line) {
  return line.starts_with("io ") && line.find(" 0x03F") != std::string::npos;
}

TEST(UsbOnlyBoot, UartIsSetUpAtStartAndNeverWritten) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  sim::BoardConfig board;
  board.trace = true;
  const sim::BootResult boot = sim::Boot(board);
  ASSERT_FALSE(boot.trapped);
  EXPECT_EQ(boot.status, EfiSuccess);

  std::vector<std::string> uart;
  for (const std::string& line : scenario::TraceLines(boot)) {
    if (IsUartAccess(line)) {
      uart.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      "io w8 0x03FB 0x87", // line control: DLAB on, 8 data bits, 2 stop bits, no parity
      "io w8 0x03F9 0x00", // divisor latch high: 115200 baud
      "io w8 0x03F8 0x01", // divisor latch low
      "io w8 0x03FB 0x07", // line control: DLAB off
  };
  EXPECT_EQ(uart, expected) << "nothing but the set-up reaches the UART, not even a status read";
  EXPECT_EQ(boot.lineControl, 0x07);
  EXPECT_EQ(boot.divisor, 1);
  EXPECT_EQ(boot.uart, "");
  EXPECT_TRUE(boot.usb.starts_with("Config PnpSetting Start !!!\r\n"));
}

struct Board {
  const char* name;
  std::vector<std::string> args; // the same board for korrin-sim
  sim::BoardConfig config;
  int exitStatus;
};

sim::BoardConfig Pnp(uint8_t pnp, uint8_t revision = 0x05) {
  sim::BoardConfig config;
  config.setup.pnp = pnp;
  config.recovery.pnp = pnp;
  config.revision = revision;
  return config;
}

sim::BoardConfig NoVariables() {
  sim::BoardConfig config;
  config.setup.present = false;
  config.recovery.present = false;
  return config;
}

// korrin-sim, the serial build as users run it: its stdout is what the UART sent.
std::string SerialBuildPrints(const Board& board, int& status) {
  const scenario::TempFile out("usbonly-serial.txt");
  std::string command = KORRIN_SIM_PATH;
  for (const std::string& arg : board.args) {
    command += " " + arg;
  }
  command += " > " + out.Path() + " 2> /dev/null";
  status = std::system(command.c_str());
  return out.Read();
}

TEST(UsbOnlyBoot, DebugPortCarriesWhatTheSerialBuildPrints) {
  const Board boards[] = {
      {"Bx by stepping", {}, Pnp(3), 0},
      {"A0/A1 by stepping", {"--revision", "0x02"}, Pnp(3, 0x02), 0},
      {"A0/A1 by option", {"--pnp", "4"}, Pnp(4), 0},
      {"Bx by option", {"--pnp", "5", "--revision", "0x01"}, Pnp(5, 0x01), 0},
      {"disabled", {"--pnp", "0"}, Pnp(0), 0},
      {"no variable reads: the assertion", {"--no-setup", "--no-recovery"}, NoVariables(), 3},
  };
  for (const Board& board : boards) {
    SCOPED_TRACE(board.name);
    int status = -1;
    const std::string serial = SerialBuildPrints(board, status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), board.exitStatus);
    ASSERT_TRUE(serial.starts_with("Config PnpSetting Start !!!\r\n")) << serial.substr(0, 40);

    const sim::BootResult boot = sim::Boot(board.config);
    EXPECT_EQ(boot.trapped, board.exitStatus == 3);
    EXPECT_EQ(boot.uart, "");
    EXPECT_TRUE(boot.usb == serial)
        << "debug port: " << boot.usb.size() << " bytes, serial " << serial.size() << " bytes";
    // Every message was finished with its empty packet: nothing is left half-sent.
    ASSERT_FALSE(boot.usbPackets.empty());
    EXPECT_TRUE(boot.usbPackets.back().bytes.empty());
  }
}

} // namespace
