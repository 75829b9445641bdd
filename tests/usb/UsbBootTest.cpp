// Whole boots of the USB-enabled build on the default board: the debug port carries the UART's
// text in short packets, korrin-sim-usb agrees with korrin-sim, and each fault ends the boot with
// every record programmed.
#include "model/board/Boot.h"
#include "model/devices/UsbDebugDevice.h"
#include "tests/support/Cases.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/ScenarioHelpers.h"
#include "tests/support/UartDeadLine.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using scenario::FileRun;
using scenario::RunCliWithFiles;

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// Each message's packets: full ones of 8 bytes, a shorter last one, then one empty packet; the
// data toggle alternates across every packet of the boot, starting from DATA0. Every message of a
// healthy boot is one line, so there are as many empty packets as lines.
TEST(UsbBoot, DebugPortCarriesTheUartTextInMessagesOfShortPackets) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const sim::BootResult boot = sim::Boot({});
  ASSERT_FALSE(boot.trapped);
  EXPECT_EQ(boot.status, EfiSuccess);
  EXPECT_EQ(boot.acpiBase & 0xFFFF, 0x0402u);
  ASSERT_FALSE(boot.uart.empty());

  std::vector<std::string> messages(1);
  for (size_t i = 0; i < boot.usbPackets.size(); ++i) {
    const sim::UsbPacket& packet = boot.usbPackets[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(packet.address, 127);
    EXPECT_EQ(packet.endpoint, 1);
    EXPECT_EQ(packet.tokenPid, sim::UsbDebugDevice::PidOut);
    EXPECT_EQ(packet.dataPid,
              i % 2 == 0 ? sim::UsbDebugDevice::PidData0 : sim::UsbDebugDevice::PidData1);
    ASSERT_LE(packet.bytes.size(), 8u);
    if (packet.bytes.empty()) {
      messages.emplace_back();
      continue;
    }
    EXPECT_EQ(messages.back().size() % 8, 0u) << "a short packet inside a message";
    messages.back().append(packet.bytes.begin(), packet.bytes.end());
  }
  EXPECT_EQ(boot.usb, boot.uart);
  ASSERT_FALSE(boot.usbPackets.empty());
  EXPECT_TRUE(boot.usbPackets.back().bytes.empty());
  messages.pop_back(); // after the last empty packet
  EXPECT_EQ(messages.size(), Count(boot.uart, "\r\n"));
  for (const std::string& message : messages) {
    EXPECT_EQ(Count(message, "\r\n"), 1u) << message;
    EXPECT_TRUE(message.ends_with("\r\n")) << message;
  }
  EXPECT_EQ(boot.usbTransactions, boot.usbPackets.size());
  EXPECT_TRUE(boot.usbDiscarded.empty());
  EXPECT_TRUE(boot.modelFaults.empty());
}

struct ToolRun {
  int status;
  std::string out;
  std::string usbOut;
};

ToolRun RunTool(const std::string& tool) {
  const scenario::TempFile out("tool-out.txt");
  const scenario::TempFile usbOut("tool-usb-out.bin");
  const std::string command =
      tool + " --usb-out " + usbOut.Path() + " > " + out.Path() + " 2> /dev/null";
  const int status = std::system(command.c_str());
  return {status, out.Read(), usbOut.Read()};
}

// The executables as users run them: the debug port changes nothing on the serial line.
TEST(UsbBoot, KorrinSimUsbPrintsWhatKorrinSimPrintsAndSendsItToTheDebugPort) {
  const ToolRun plain = RunTool(KORRIN_SIM_PATH);
  const ToolRun usb = RunTool(KORRIN_SIM_USB_PATH);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(usb.status, 0);
  ASSERT_TRUE(plain.out.starts_with("Config PnpSetting Start !!!\r\n")) << plain.out.substr(0, 40);
  EXPECT_TRUE(usb.out == plain.out) << "stdout differs";
  EXPECT_TRUE(usb.usbOut == plain.out) << "--usb-out differs from the serial text";
  EXPECT_EQ(plain.usbOut, "");
}

// Both executables as users run them into a full disk: the lost stdout is named, the exit says
// an output failed, and each tool gives its own name.
TEST(UsbBoot, BothToolsNameAStdoutThatCannotBeWritten) {
  for (const std::string tool : {"korrin-sim", "korrin-sim-usb"}) {
    SCOPED_TRACE(tool);
    const scenario::TempFile err("tool-err.txt");
    const std::string path = tool == "korrin-sim" ? KORRIN_SIM_PATH : KORRIN_SIM_USB_PATH;
    const int status = std::system((path + " > /dev/full 2> " + err.Path()).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), sim::tool::ExitOutputFailed);
    EXPECT_TRUE(err.Read().starts_with(tool + ": stdout: cannot write the 22980 bytes"))
        << err.Read();
    const int help = std::system((path + " --help > /dev/full 2> " + err.Path()).c_str());
    EXPECT_EQ(WEXITSTATUS(help), sim::tool::ExitOutputFailed);
    EXPECT_EQ(err.Read(), tool + ": stdout: cannot write\n");
  }
}

struct FaultCase {
  const char* name;
  std::vector<std::string> faults;
  bool uartGetsText;
  bool usbGetsText;
  std::vector<std::string> summary; // lines the summary must hold
};

// A NAK on every pass costs the packet's full time-out: run it once, with the timer stuck too
// so the retry delay's own bound is in the same boot.
const FaultCase kFaultCases[] = {
    {"UartStuck", {"uart-stuck"}, false, true, {support::kUartDeadAtTheStart}},
    {"TimerStuck", {"timer-stuck"}, true, true, {}},
    {"UsbNeverDone",
     {"usb-never-done"},
     true,
     false,
     {"korrin-sim: debug port took 0 bytes in 0 packets (0 messages) of 1 transactions\n",
      "korrin-sim: debug port dead after 0 bytes (last transaction: never done)\n"}},
    // A device error ends only its write: three passes for each of the 237 messages.
    {"UsbError",
     {"usb-error"},
     true,
     false,
     {"korrin-sim: debug port took 0 bytes in 0 packets (0 messages) of 711 transactions\n",
      "korrin-sim: debug port dead after 0 bytes (last transaction: error)\n"}},
    {"UsbNakWithTimerStuck",
     {"usb-nak", "timer-stuck"},
     true,
     false,
     {"korrin-sim: debug port took 0 bytes in 0 packets (0 messages) of 1000000 transactions\n",
      "korrin-sim: debug port dead after 0 bytes (last transaction: NAK)\n"}},
    // Both outputs dead: the text is gone, the mailbox still counts every record.
    {"UartStuckAndUsbError",
     {"uart-stuck", "usb-error"},
     false,
     false,
     {"korrin-sim: table Bx, 233 records programmed, 2097 mailbox accesses\n",
      support::kUartDeadAtTheStart,
      "korrin-sim: debug port dead after 0 bytes (last transaction: error)\n"}},
};

class UsbBootFaults : public testing::TestWithParam<FaultCase> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

// A faulted boot ends, programs and reads back every record as a healthy one does, and a dead
// output takes nothing while the other still gets every message.
TEST_P(UsbBootFaults, BootEndsWithEveryRecordProgrammed) {
  const FaultCase& c = GetParam();
  static const FileRun healthy = RunCliWithFiles({});
  ASSERT_EQ(healthy.run.status, 0);
  ASSERT_FALSE(healthy.dump.empty());
  ASSERT_EQ(healthy.usbOut, healthy.run.out);

  const FileRun boot = RunCliWithFiles(scenario::FaultArgs(c.faults));

  EXPECT_EQ(boot.run.status, 0) << boot.run.err;
  EXPECT_TRUE(boot.dump == healthy.dump) << "final registers differ";
  EXPECT_TRUE(boot.run.out == (c.uartGetsText ? healthy.run.out : "")) << "serial text";
  EXPECT_TRUE(boot.usbOut == (c.usbGetsText ? healthy.run.out : "")) << "debug-port text";
  for (const std::string& line : c.summary) {
    EXPECT_NE(boot.run.err.find(line), std::string::npos) << line << "in\n" << boot.run.err;
  }
  // A line for each dead output and none for a live one.
  const size_t dead = (c.uartGetsText ? 0u : 1u) + (c.usbGetsText ? 0u : 1u);
  EXPECT_EQ(Count(boot.run.err, " dead after "), dead) << boot.run.err;
  scenario::PrintModelTime(c.name, boot.run.err);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbBootFaults, testing::ValuesIn(kFaultCases), support::CaseName{});

} // namespace
