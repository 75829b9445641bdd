// The address map's lookup cache holds, for every access it keeps, the route the decode gives:
// a boot of the USB build, which reaches every device of the board (the UART, the mailbox and the
// LPC bridge through the memory-mapped window, the controller through the port pair, its register
// space and debug block, the handle record, the PM timer once its block is placed), makes the
// same accesses in the same order with the same answers, at the same model time, with the cache
// on and off.
#include "model/board/Boot.h"
#include "tests/support/Cases.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Seen {
  sim::Access::Kind kind;
  sim::Space space;
  unsigned width;
  uint64_t address;
  uint64_t value;
  bool operator==(const Seen&) const = default;
};

Seen Of(const sim::Access& access) {
  return {access.kind, access.space, access.width, access.address, access.value};
}

// Keeps the boot with the cache off, a few bytes an access.
class Recorder : public sim::TraceSink {
public:
  void Record(const sim::Access& access) override { seen.push_back(Of(access)); }
  std::vector<Seen> seen;
};

// Holds the boot with the cache on to it as it happens, and keeps the first access that differs.
class Comparer : public sim::TraceSink {
public:
  explicit Comparer(const std::vector<Seen>& expected) : expected_(expected) {}
  void Record(const sim::Access& access) override {
    if (!firstDifference && (count >= expected_.size() || !(expected_[count] == Of(access)))) {
      firstDifference = count;
      line = sim::FormatAccess(access);
    }
    ++count;
  }
  size_t count = 0;
  std::optional<size_t> firstDifference;
  std::string line;

private:
  const std::vector<Seen>& expected_;
};

struct Case {
  const char* name;
  sim::BoardConfig board;
};

sim::BoardConfig Board(void (*set)(sim::BoardConfig&)) {
  sim::BoardConfig config;
  set(config);
  return config;
}

const Case kCases[] = {
    {"TimedDevices", Board([](sim::BoardConfig&) {})},
    {"IdealWithNaksAndRetries", Board([](sim::BoardConfig& c) {
       c.idealDevices = true;
       c.faults = {{sim::FaultKind::UsbNakFirst, 5}};
     })},
    {"MovedControllerOnAFastBus", Board([](sim::BoardConfig& c) {
       c.ehciMemoryBase = 0xFFFFFF00;
       c.usbBlockOffset = 0x200;
       c.accessCosts = sim::FastBusCosts;
       c.faults = {{sim::FaultKind::UsbSlowVary}};
     })},
};

class LookupCache : public testing::TestWithParam<Case> {};

TEST_P(LookupCache, BootsTheSameWithTheCacheOnAndOff) {
  sim::BoardConfig config = GetParam().board;
  config.lookupCache = false;
  Recorder decoded;
  const sim::BootResult off = sim::Boot(config, &decoded);
  config.lookupCache = true;
  Comparer cached(decoded.seen);
  const sim::BootResult on = sim::Boot(config, &cached);
  EXPECT_FALSE(cached.firstDifference.has_value())
      << "access " << *cached.firstDifference << ": " << cached.line;
  EXPECT_EQ(cached.count, decoded.seen.size());
  EXPECT_EQ(on.timeNs, off.timeNs);
  EXPECT_EQ(on.accesses, off.accesses);
  EXPECT_EQ(on.uart, off.uart);
  EXPECT_EQ(on.usb, off.usb);
  EXPECT_EQ(on.registers, off.registers);
  EXPECT_GT(decoded.seen.size(), 10000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupCache, testing::ValuesIn(kCases), support::CaseName{});

} // namespace
