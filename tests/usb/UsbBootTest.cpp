// Whole boots of the USB-enabled build on the default board with the EHCI controller, its handle
// record, the debug device and the PM timer added: what text reached which output, healthy and
// with each fault of the debug port and the timer.
#include "AcpiPmTimer.h"
#include "Board.h"
#include "EhciController.h"
#include "EhciDebugHandle.h"
#include "Firmware.h"
#include "Machine.h"
#include "UsbDebugDevice.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using sim::UsbAnswer;

constexpr uint32_t kBar = 0x90000000;
constexpr uint32_t kHandle = 0x7E000000;

struct Faults {
  bool timerStuck = false;
  UsbAnswer usb = UsbAnswer::Ack; // the debug device's answer to every transaction
};

struct Outcome {
  EFI_STATUS status = EfiSuccess;
  bool trapped = false;
  std::string uart;
  std::vector<sim::UsbPacket> accepted;
  uint64_t transactions = 0;
  std::map<sim::SidebandKey, uint32_t> registers;
  uint32_t acpiBase = 0;
  uint64_t accesses = 0;
  uint64_t timeNs = 0;
};

Outcome BootWithDebugPort(const Faults& faults) {
  const sim::BoardConfig config;
  sim::Machine machine;
  auto devices = std::make_unique<sim::Devices>();
  sim::AttachDevices(config, machine, *devices);
  sim::AcpiPmTimer timer([&] { return static_cast<uint16_t>(devices->lpc.AcpiBaseRegister()); });
  sim::UsbDebugDevice debugDevice;
  sim::EhciController ehci(debugDevice, kBar);
  sim::EhciDebugHandle handle(kHandle, ehci);
  devices->pci.Add({0, 26, 0}, ehci);
  machine.Attach(timer);
  machine.Attach(ehci);
  machine.Attach(handle);
  timer.SetStuck(faults.timerStuck);
  debugDevice.SetStandingAnswer(faults.usb);
  sim::Firmware firmware(config.firmware);
  sim::LoadVariables(config, firmware);

  Outcome outcome;
  try {
    outcome.status = KorrinImageEntry(firmware.ImageHandle(), firmware.SystemTable());
  } catch (const sim::BreakpointTrap&) {
    outcome.trapped = true;
  }
  outcome.uart = devices->uart.Transmitted();
  outcome.accepted = debugDevice.Accepted();
  outcome.transactions = debugDevice.Transactions();
  outcome.registers = devices->sideband.Values();
  outcome.acpiBase = devices->lpc.AcpiBaseRegister();
  outcome.accesses = machine.AccessCount();
  outcome.timeNs = machine.NowNs();
  return outcome;
}

// Each message's packets: full ones of 8 bytes, a shorter last one, then one empty packet; the
// data toggle alternates across every packet of the boot, starting from DATA0.
TEST(UsbBoot, DebugPortCarriesTheUartTextInMessagesOfShortPackets) {
  const Outcome boot = BootWithDebugPort({});
  ASSERT_FALSE(boot.trapped);
  EXPECT_EQ(boot.status, EfiSuccess);
  EXPECT_EQ(boot.acpiBase & 0xFFFF, 0x0402u);
  ASSERT_FALSE(boot.uart.empty());

  std::string carried;
  std::vector<std::string> messages(1);
  for (size_t i = 0; i < boot.accepted.size(); ++i) {
    const sim::UsbPacket& packet = boot.accepted[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(packet.address, 127);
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
    carried.append(packet.bytes.begin(), packet.bytes.end());
  }
  EXPECT_EQ(carried, boot.uart);
  messages.pop_back(); // after the last empty packet
  ASSERT_FALSE(messages.empty());
  for (const std::string& message : messages) {
    EXPECT_FALSE(message.empty());
  }
  EXPECT_TRUE(boot.accepted.back().bytes.empty());
}

struct FaultCase {
  const char* name;
  Faults faults;
  bool usbCarriesText;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

const FaultCase kFaultCases[] = {
    {"TimerStuck", {true, UsbAnswer::Ack}, true},
    {"UsbNeverDone", {false, UsbAnswer::NeverDone}, false},
    {"UsbError", {false, UsbAnswer::Error}, false},
    {"UsbNak", {false, UsbAnswer::Nak}, false},
    {"UsbNakWithTimerStuck", {true, UsbAnswer::Nak}, false},
};

class UsbBootFaults : public testing::TestWithParam<FaultCase> {};

// A faulted boot ends, programs every record as a healthy one does, and the UART still gets
// every byte; a dead debug port takes nothing after its first failed packet.
TEST_P(UsbBootFaults, BootEndsWithEveryRecordProgrammed) {
  const FaultCase& c = GetParam();
  static const Outcome healthy = BootWithDebugPort({});
  const Outcome boot = BootWithDebugPort(c.faults);

  ASSERT_FALSE(boot.trapped);
  EXPECT_EQ(boot.status, EfiSuccess);
  EXPECT_EQ(boot.registers, healthy.registers);
  EXPECT_EQ(boot.uart, healthy.uart);
  std::string carried;
  for (const sim::UsbPacket& packet : boot.accepted) {
    carried.append(packet.bytes.begin(), packet.bytes.end());
  }
  EXPECT_EQ(carried, c.usbCarriesText ? healthy.uart : "");
  std::printf("[ figures  ] %s: %llu accesses, %.3f ms model time, %llu transactions\n", c.name,
              static_cast<unsigned long long>(boot.accesses), boot.timeNs / 1e6,
              static_cast<unsigned long long>(boot.transactions));
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbBootFaults, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
