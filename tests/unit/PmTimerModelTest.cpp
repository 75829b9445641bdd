// The PM timer model: where it decodes, and how its counter follows model time.
#include "model/devices/AcpiPmTimer.h"
#include "model/devices/LpcBridge.h"
#include "model/machine/Machine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct DecodeCase {
  uint32_t acpiBase;
  uint16_t port;
  unsigned width;
  bool decodes;
};

TEST(PmTimerModel, DecodesAtTheBaseTheBridgeHoldsWhileEnabled) {
  const DecodeCase kCases[] = {
      {0x0403, 0x408, 4, true},  {0x0401, 0x408, 4, false}, {0x0402, 0x408, 4, true},
      {0x0483, 0x488, 4, true},  {0x0483, 0x408, 4, false}, {0x04FF, 0x488, 4, true},
      {0x0403, 0x408, 2, false}, {0x0403, 0x40C, 4, false},
  };
  for (const DecodeCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.acpiBase << " " << c.port << " " << c.width);
    sim::Machine machine;
    sim::LpcBridge lpc{0};
    sim::AcpiPmTimer timer;
    lpc.DecodeAcpiBlockTo(timer);
    machine.Attach(timer);
    EXPECT_FALSE(machine.Decodes(sim::Space::Io, c.port, c.width));
    // Written through configuration space, as the driver does.
    lpc.ConfigWrite(sim::LpcBridge::AcpiBase, 4, c.acpiBase);
    EXPECT_EQ(machine.Decodes(sim::Space::Io, c.port, c.width), c.decodes);
    EXPECT_FALSE(machine.Decodes(sim::Space::Memory, c.port, c.width));
  }
}

TEST(PmTimerModel, CounterIs24BitsAt3579545Hz) {
  struct Point {
    uint64_t ns;
    uint32_t counter;
  };
  const Point kPoints[] = {
      {0, 0},
      {279, 0}, // one tick is 279.365 ns
      {280, 1},
      {1000000000, 3579545},
      {4686968874, 0xFFFFFF}, // 2^24 ticks come at 4686968874.5 ns: the counter wraps
      {4686968875, 0},
      {3600000000000, static_cast<uint32_t>(uint64_t{3600} * 3579545 % 0x1000000)},
  };
  sim::AcpiPmTimer timer;
  for (const Point& p : kPoints) {
    EXPECT_EQ(timer.CounterAt(p.ns), p.counter) << p.ns;
  }
}

TEST(PmTimerModel, ReadsFollowModelTimeUnlessStuckOrScripted) {
  sim::Machine machine;
  sim::AcpiPmTimer timer;
  timer.PlaceBlock(0x400, true);
  machine.Attach(timer);
  auto read = [&] { return static_cast<uint32_t>(machine.Read(sim::Space::Io, 0x408, 4)); };

  machine.Advance(1000000000 - sim::PortAccessNs);
  EXPECT_EQ(read(), 3579545u); // the read's own time counts
  const uint32_t next = read();
  EXPECT_TRUE(next == 3579548u || next == 3579549u) << next;

  timer.SetStuck(true);
  const uint32_t frozen = read();
  machine.Advance(1000000);
  EXPECT_EQ(read(), frozen);
  timer.SetStuck(false);
  EXPECT_GT(read(), frozen);

  timer.Script({5, 9});
  EXPECT_EQ(read(), 5u);
  EXPECT_EQ(read(), 9u);
  EXPECT_EQ(read(), 9u);
  EXPECT_EQ(timer.ScriptLeft(), 0u);
}

} // namespace
