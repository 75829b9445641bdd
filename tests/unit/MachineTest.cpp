#include "model/machine/Machine.h"
#include "model/devices/PciBus.h"
#include "src/Include/Hardware.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Plain memory in one region of one space, at the widths it is given.
class Ram : public sim::Device {
public:
  Ram(sim::Space space, uint64_t base, uint64_t size, sim::Widths widths = sim::AnyWidth)
      : region(space, base, size, widths) {}
  std::vector<sim::Region*> Regions() override { return {&region}; }
  uint64_t Read(unsigned, uint64_t offset, unsigned width) override {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      value |= uint64_t{bytes[offset + i]} << (8 * i);
    }
    return value;
  }
  void Write(unsigned, uint64_t offset, unsigned width, uint64_t value) override {
    for (unsigned i = 0; i < width; ++i) {
      bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  uint8_t At(uint64_t offset) { return bytes[offset]; }

  sim::Region region;
  std::map<uint64_t, uint8_t> bytes; // by offset into the region
};

TEST(Machine, SeamAccessesReachTheDeviceAndAreTracedInOrder) {
  sim::Machine machine;
  Ram low(sim::Space::Memory, 0xE0000000, 0x1000);
  Ram port(sim::Space::Io, 0x3F8, 8);
  machine.Attach(low);
  machine.Attach(port);
  machine.SetTracing(true);

  HwMmioWrite32(0xE00000D8, 0x12345678);
  EXPECT_EQ(HwMmioRead16(0xE00000DA), 0x1234);
  EXPECT_EQ(HwMmioRead8(0xE00000D8), 0x78);
  HwMmioWrite64(0xE0000100, 0x0102030405060708ULL);
  EXPECT_EQ(HwMmioRead64(0xE0000100), 0x0102030405060708ULL);
  HwIoWrite8(0x3FB, 0x83);
  EXPECT_EQ(HwIoRead8(0x3FB), 0x83);
  HwIoWrite16(0x3F8, 0x0001);
  EXPECT_EQ(HwIoRead32(0x3F8), 0x83000001u);
  // Nothing decodes these: all-ones at the access width.
  EXPECT_EQ(HwIoRead8(0x0080), 0xFF);
  EXPECT_EQ(HwIoRead16(0x0CFC), 0xFFFF);
  EXPECT_EQ(HwMmioRead32(0xF0000000), 0xFFFFFFFFu);
  HwIoWrite32(0x0CF8, 0x80000000); // dropped

  const std::vector<std::string> expected = {
      "mem w32 0xE00000D8 0x12345678",
      "mem r16 0xE00000DA 0x1234",
      "mem r8 0xE00000D8 0x78",
      "mem w64 0xE0000100 0x0102030405060708",
      "mem r64 0xE0000100 0x0102030405060708",
      "io w8 0x03FB 0x83",
      "io r8 0x03FB 0x83",
      "io w16 0x03F8 0x0001",
      "io r32 0x03F8 0x83000001",
      "io r8 0x0080 0xFF",
      "io r16 0x0CFC 0xFFFF",
      "mem r32 0xF0000000 0xFFFFFFFF",
      "io w32 0x0CF8 0x80000000",
  };
  EXPECT_EQ(sim::FormatTrace(machine.Trace()), expected);
  EXPECT_EQ(machine.AccessCount(), expected.size());
  // 6 memory and 7 I/O accesses.
  EXPECT_EQ(machine.NowNs(), 6 * sim::MemoryAccessNs + 7 * sim::PortAccessNs);
}

// The device that decodes an access decides its cost: configuration space costs the same by
// either way in, and nothing decoding costs what the bus tried.
TEST(Machine, AccessesCostWhatTheirKindCosts) {
  sim::Machine machine;
  sim::PciExpressWindow window(0xE0000000);
  sim::PciConfigPorts ports;
  Ram ram(sim::Space::Memory, 0x1000, 0x100);
  machine.Attach(window);
  machine.Attach(ports);
  machine.Attach(ram);
  struct Case {
    const char* name;
    void (*access)();
    uint64_t ns;
  };
  const Case kCases[] = {
      {"memory", [] { HwMmioRead32(0x1000); }, 100},
      {"memory-mapped configuration", [] { HwMmioRead32(0xE00F8040); }, 300},
      {"configuration port pair", [] { HwIoWrite32(0xCF8, 0x80000000); }, 300},
      {"port nothing decodes", [] { HwIoRead8(0x3FD); }, 1000},
      {"memory nothing decodes", [] { HwMmioRead8(0x90000000); }, 100},
      {"CPU operation", [] { HwCpuPause(); }, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = machine.NowNs();
    c.access();
    EXPECT_EQ(machine.NowNs() - before, c.ns);
  }
}

// Where regions overlap, the higher priority takes the access; of equal ones, the first attached.
TEST(Machine, OverlapsGoByPriorityThenByAttachOrder) {
  sim::Machine machine;
  Ram first(sim::Space::Memory, 0x1000, 0x10);
  Ram second(sim::Space::Memory, 0x1000, 0x100);
  Ram front(sim::Space::Memory, 0x1080, 0x10);
  front.region.Priority(1);
  machine.Attach(first);
  machine.Attach(second);
  machine.Attach(front);
  HwMmioWrite8(0x1004, 0xAA);
  HwMmioWrite8(0x1024, 0xBB);
  HwMmioWrite8(0x1084, 0xCC);
  EXPECT_EQ(first.At(0x04), 0xAA);
  EXPECT_EQ(second.At(0x04), 0);
  EXPECT_EQ(second.At(0x24), 0xBB);
  EXPECT_EQ(front.At(0x04), 0xCC);
  EXPECT_EQ(second.At(0x84), 0);
}

// A region takes an access that lies wholly inside it at a width it takes; any other goes to the
// next region that does, or reads all-ones. The same access again is answered the same way, as
// the cache keeps it, and a width the cache does not keep is decoded every time.
TEST(Machine, ARegionTakesWholeAccessesOfItsWidthsOnly) {
  sim::Machine machine;
  Ram dwords(sim::Space::Memory, 0x100, 0x10, sim::WidthsOf({4}));
  Ram bytes(sim::Space::Memory, 0x100, 0x10, sim::WidthsOf({1}));
  Ram ports(sim::Space::Io, 0x100, 0x10);
  machine.Attach(dwords);
  machine.Attach(bytes);
  machine.Attach(ports);
  for (int round = 0; round < 2; ++round) {
    for (uint64_t address = 0; address < 0x20; ++address) {
      for (const unsigned width : {1u, 2u, 4u, 8u}) {
        EXPECT_EQ(machine.Read(sim::Space::Memory, address, width), sim::WidthMask(width))
            << "address " << address << " width " << width;
      }
    }
    HwMmioWrite32(0x104, 0xA1A2A3A4 + static_cast<uint32_t>(round));
    HwMmioWrite8(0x104, static_cast<uint8_t>(0xB1 + round));
    HwIoWrite8(0x104, static_cast<uint8_t>(0xC1 + round));
    EXPECT_EQ(HwMmioRead32(0x104), 0xA1A2A3A4u + static_cast<uint32_t>(round));
    EXPECT_EQ(HwMmioRead8(0x104), 0xB1 + round);
    EXPECT_EQ(HwIoRead8(0x104), 0xC1 + round);
    EXPECT_EQ(HwMmioRead16(0x104), 0xFFFF);      // no region takes two bytes
    EXPECT_EQ(HwMmioRead32(0x10E), 0xFFFFFFFFu); // past the end of the dword region
    EXPECT_EQ(HwIoRead32(0x10E), 0xFFFFFFFFu);   // past the end of the ports
    EXPECT_EQ(machine.Read(sim::Space::Memory, 0x104, 3), 0xFFFFFFu);
  }
  EXPECT_EQ(dwords.Read(0, 0x04, 4), 0xA1A2A3A5u);
  EXPECT_EQ(bytes.At(0x04), 0xB2);
  EXPECT_EQ(ports.At(0x04), 0xC2);
}

// A device that moves or disables its region is decoded at its new place from the next access
// on, though the old place's accesses were answered (and so cached) before; a device attached
// later is consulted too.
TEST(Machine, ARegionDecodesWhereItWasLastPlaced) {
  sim::Machine machine;
  Ram ram(sim::Space::Io, 0x3F8, 8);
  machine.Attach(ram);
  HwIoWrite8(0x3F8, 0x11);
  EXPECT_EQ(HwIoRead8(0x3F8), 0x11);
  ram.region.MoveTo(0x2F8);
  EXPECT_EQ(HwIoRead8(0x3F8), 0xFF);
  EXPECT_EQ(HwIoRead8(0x2F8), 0x11);
  ram.region.Enable(false);
  EXPECT_EQ(HwIoRead8(0x2F8), 0xFF);
  ram.region.Place(0x3F8, true);
  EXPECT_EQ(HwIoRead8(0x3F8), 0x11);

  Ram front(sim::Space::Io, 0x3F8, 8);
  front.region.Priority(1);
  machine.Attach(front);
  HwIoWrite8(0x3F8, 0x22);
  EXPECT_EQ(front.At(0), 0x22);
  EXPECT_EQ(ram.At(0), 0x11);
  EXPECT_EQ(machine.AccessCount(), 7u);
  EXPECT_EQ(machine.NowNs(), 7 * sim::PortAccessNs);
}

// Both ways into configuration space reach the same register; the port pair's data window opens
// onto the dword its latch names while the enable bit is set, and a window onto nothing reads
// all-ones at its own cost.
TEST(Machine, WindowsPassAccessesOnIntoConfigurationSpace) {
  sim::Machine machine;
  sim::PciExpressWindow window(0xE0000000);
  sim::PciConfigPorts ports;
  Ram function(sim::Space::Configuration, sim::ConfigurationAddress({0, 31, 0}), 0x1000);
  machine.Attach(window);
  machine.Attach(ports);
  machine.Attach(function);
  HwMmioWrite32(0xE00F8040, 0x00000401);
  EXPECT_EQ(function.Read(0, 0x40, 4), 0x401u);
  EXPECT_EQ(HwIoRead32(0xCFC), 0xFFFFFFFFu); // latch clear: the data window decodes nothing
  HwIoWrite32(0xCF8, 0x8000F840);
  EXPECT_EQ(HwIoRead32(0xCFC), 0x401u);
  EXPECT_EQ(HwIoRead8(0xCFD), 0x04);
  HwIoWrite16(0xCFE, 0xBEEF);
  EXPECT_EQ(HwMmioRead32(0xE00F8040), 0xBEEF0401u);
  HwIoWrite32(0xCF8, 0x8000F844);
  EXPECT_EQ(HwIoRead32(0xCFC), 0u);
  HwIoWrite32(0xCF8, 0x8000F040); // 0/30/0: nothing there
  const uint64_t before = machine.NowNs();
  EXPECT_EQ(HwIoRead32(0xCFC), 0xFFFFFFFFu);
  EXPECT_EQ(HwMmioRead16(0xE00F0040), 0xFFFF);
  EXPECT_EQ(machine.NowNs() - before, 2 * sim::ConfigurationAccessNs);
  HwIoWrite32(0xCF8, 0x0000F840);
  EXPECT_EQ(HwIoRead32(0xCFC), 0xFFFFFFFFu);
  EXPECT_EQ(HwIoRead32(0xCF8), 0x0000F840u);
  EXPECT_EQ(HwIoRead8(0xCF8), 0xFF); // the latch takes dwords only
}

// Accesses the cache keeps and accesses decoded afresh answer alike, through moves, windows and
// unclaimed addresses: the same script on a machine with the cache and one without.
TEST(Machine, TheCacheAnswersAsTheDecodeWould) {
  struct Rig {
    sim::Machine machine;
    sim::PciExpressWindow window{0xE0000000};
    sim::PciConfigPorts ports;
    Ram function{sim::Space::Configuration, 0, 0x1000};
    Ram ram{sim::Space::Memory, 0x1000, 0x40};
    Ram io{sim::Space::Io, 0x3F8, 8, sim::WidthsOf({1})};
    explicit Rig(bool caching) {
      machine.Attach(window);
      machine.Attach(ports);
      machine.Attach(function);
      machine.Attach(ram);
      machine.Attach(io);
      machine.Map().SetCaching(caching);
      machine.SetTracing(true);
    }
    void Script() {
      for (uint32_t step = 0; step < 400; ++step) {
        const uint64_t pick = step * 2654435761u >> 7;
        const unsigned width = 1u << (pick % 4);
        switch (step % 7) {
        case 0:
          machine.Write(sim::Space::Memory, 0x1000 + pick % 0x48, width, step);
          break;
        case 1:
          machine.Read(sim::Space::Memory, 0x1000 + pick % 0x48, width);
          break;
        case 2:
          machine.Write(sim::Space::Io, 0xCF8, 4, (pick & 1) << 31 | (pick & 0xFC));
          break;
        case 3:
          machine.Write(sim::Space::Io, 0xCFC + pick % 4, width, step);
          machine.Read(sim::Space::Io, 0xCFC + pick % 4, width);
          break;
        case 4:
          machine.Read(sim::Space::Memory, 0xE0000000 + pick % 0x110, width);
          break;
        case 5:
          machine.Write(sim::Space::Io, 0x3F0 + pick % 0x10, width, step);
          machine.Read(sim::Space::Io, 0x3F0 + pick % 0x10, width);
          break;
        default:
          ram.region.Place(0x1000 + (pick % 3) * 0x20, pick % 5 != 0);
          io.region.MoveTo(0x3F8 - (pick % 2) * 8);
          break;
        }
      }
    }
  };
  Rig cached(true);
  cached.Script();
  const std::vector<std::string> withCache = sim::FormatTrace(cached.machine.Trace());
  const uint64_t cachedNs = cached.machine.NowNs();
  Rig decoded(false);
  decoded.Script();
  EXPECT_EQ(withCache, sim::FormatTrace(decoded.machine.Trace()));
  EXPECT_EQ(cachedNs, decoded.machine.NowNs());
  EXPECT_EQ(cached.ram.bytes, decoded.ram.bytes);
  EXPECT_EQ(cached.function.bytes, decoded.function.bytes);
}

TEST(Machine, CpuOperationsTrackTheInterruptFlagAndCostTimeNotAccesses) {
  sim::Machine machine;
  machine.SetTracing(true);
  const bool was = HwInterruptsEnabled();
  HwDisableInterrupts();
  const bool inside = HwInterruptsEnabled();
  HwCpuPause();
  HwRestoreInterrupts(was);
  HwRestoreInterrupts(false);
  EXPECT_TRUE(was);
  EXPECT_FALSE(inside);
  EXPECT_FALSE(machine.InterruptsEnabled());
  EXPECT_THROW(HwCpuBreakpoint(), sim::BreakpointTrap);
  const std::vector<std::string> expected = {"cpu pushf", "cpu cli", "cpu pushf", "cpu pause",
                                             "cpu sti",   "cpu cli", "cpu int3"};
  EXPECT_EQ(sim::FormatTrace(machine.Trace()), expected);
  EXPECT_EQ(machine.AccessCount(), 0u);
  EXPECT_EQ(machine.NowNs(), expected.size() * sim::CpuOpNs);
}

TEST(Machine, TraceOnlyWhenAskedAndCurrentIsRestored) {
  sim::Machine outer;
  HwIoRead8(0x80);
  EXPECT_TRUE(outer.Trace().empty());
  EXPECT_EQ(outer.AccessCount(), 1u);
  {
    sim::Machine inner;
    EXPECT_EQ(sim::Machine::Current(), &inner);
    HwIoRead8(0x80);
    EXPECT_EQ(inner.AccessCount(), 1u);
  }
  EXPECT_EQ(sim::Machine::Current(), &outer);
  HwIoRead8(0x80);
  EXPECT_EQ(outer.AccessCount(), 2u);
}

} // namespace

namespace {

// Collects what a machine streams, to compare with what it would have held.
class CollectingSink : public sim::TraceSink {
public:
  void Record(const sim::Access& access) override { lines.push_back(sim::FormatAccess(access)); }
  std::vector<std::string> lines;
};

} // namespace

TEST(Machine, ASinkGetsEachAccessAsItHappensAndNothingIsHeld) {
  sim::Machine machine;
  CollectingSink sink;
  machine.SetTracing(true);
  machine.SetTraceSink(&sink);
  HwIoWrite8(0x80, 0x12);
  EXPECT_EQ(sink.lines, std::vector<std::string>{"io w8 0x0080 0x12"});
  HwIoRead8(0x80);
  HwCpuPause();
  EXPECT_EQ(sink.lines,
            (std::vector<std::string>{"io w8 0x0080 0x12", "io r8 0x0080 0xFF", "cpu pause"}));
  EXPECT_TRUE(machine.Trace().empty());
}
