// A debug device that fails its first N transactions and then recovers, at a few N and on both
// tables, booted in-process on ideal devices. A NAK or STALL run only delays the text (a halted
// endpoint is retried as a busy one is, never taken for delivered); an error run costs
// one message for each three errors (three passes end a packet's write, the next message starts
// again). Every later message arrives intact, and the data toggles stay in sequence: every
// packet the device took carries the toggle after the previous one's, so none was taken twice.
#include "model/board/Boot.h"
#include "model/devices/UsbDebugDevice.h"
#include "tests/support/FaultTable.h"
#include "tool/flags/FaultRows.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <tuple>

namespace {

struct TransientCase {
  const char* fault;
  uint64_t count;
};

void PrintTo(const TransientCase& c, std::ostream* os) {
  *os << c.fault << "=" << c.count;
}

const TransientCase kTransientCases[] = {
    {"usb-nak-first", 1},   {"usb-nak-first", 7},   {"usb-nak-first", 1000}, {"usb-stall-first", 1},
    {"usb-stall-first", 7}, {"usb-error-first", 1}, {"usb-error-first", 2},  {"usb-error-first", 3},
    {"usb-error-first", 5}, {"usb-error-first", 9},
};

sim::BoardConfig Board(uint8_t pnp) {
  sim::BoardConfig config;
  config.idealDevices = true;
  config.setup.pnp = pnp;
  config.recovery.pnp = pnp;
  return config;
}

const sim::BootResult& Healthy(uint8_t pnp) {
  static std::map<uint8_t, sim::BootResult> boots;
  auto found = boots.find(pnp);
  if (found == boots.end()) {
    found = boots.emplace(pnp, sim::Boot(Board(pnp))).first;
  }
  return found->second;
}

class TransientFault : public testing::TestWithParam<std::tuple<TransientCase, uint8_t>> {
protected:
  void TearDown() override { scenario::RestartConsoles(); }
};

TEST_P(TransientFault, LaterMessagesArriveIntactWithTogglesInSequence) {
  const auto& [c, pnp] = GetParam();
  const sim::BootResult& healthy = Healthy(pnp);
  ASSERT_FALSE(healthy.uart.empty());
  ASSERT_EQ(healthy.usb, healthy.uart);

  sim::BoardConfig config = Board(pnp);
  std::string error;
  ASSERT_TRUE(sim::flags::ParseFault(std::string(c.fault) + "=" + std::to_string(c.count),
                                     config.faults, error))
      << error;
  const sim::BootResult boot = sim::Boot(config);

  ASSERT_FALSE(boot.trapped);
  EXPECT_EQ(boot.status, EfiSuccess);
  EXPECT_TRUE(boot.registers == healthy.registers) << "final registers differ";
  EXPECT_TRUE(boot.uart == healthy.uart) << "serial text";
  const bool errors = std::string(c.fault) == "usb-error-first";
  const size_t lost = errors ? static_cast<size_t>(c.count / 3) : 0;
  EXPECT_TRUE(boot.usb == scenario::WithoutFirstLines(healthy.uart, lost)) << "debug-port text";
  EXPECT_EQ(boot.usbTransactions, boot.usbPackets.size() + c.count);
  EXPECT_TRUE(boot.usbDiscarded.empty()) << "a packet taken twice";
  EXPECT_TRUE(boot.modelFaults.empty());
  for (size_t i = 0; i < boot.usbPackets.size(); ++i) {
    ASSERT_EQ(boot.usbPackets[i].dataPid,
              i % 2 == 0 ? sim::UsbDebugDevice::PidData0 : sim::UsbDebugDevice::PidData1)
        << "packet " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TransientFault,
                         testing::Combine(testing::ValuesIn(kTransientCases),
                                          testing::Values(uint8_t{4}, uint8_t{5})),
                         [](const auto& info) {
                           const TransientCase& c = std::get<0>(info.param);
                           std::string name = std::string(c.fault) + std::to_string(c.count) +
                                              "Pnp" + std::to_string(std::get<1>(info.param));
                           std::erase(name, '-');
                           return name;
                         });

} // namespace
