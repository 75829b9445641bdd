#include "model/machine/Machine.h"
#include "model/devices/PciBus.h"
#include "src/Include/Hardware.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A window of plain memory: decodes [base, base + size) in one space.
class Ram : public sim::Device {
public:
  Ram(sim::Space space, uint64_t base, uint64_t size) : space_(space), base_(base), size_(size) {}
  bool Decodes(sim::Space space, uint64_t address, unsigned) const override {
    return space == space_ && address >= base_ && address < base_ + size_;
  }
  uint64_t Read(sim::Space, uint64_t address, unsigned width) override {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      value |= uint64_t{bytes_[address + i]} << (8 * i);
    }
    return value;
  }
  void Write(sim::Space, uint64_t address, unsigned width, uint64_t value) override {
    for (unsigned i = 0; i < width; ++i) {
      bytes_[address + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }

private:
  sim::Space space_;
  uint64_t base_, size_;
  std::map<uint64_t, uint8_t> bytes_;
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
  sim::PciBus pci;
  sim::PciExpressWindow window(pci, 0xE0000000);
  sim::PciConfigPorts ports(pci);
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

TEST(Machine, FirstAttachedDeviceWinsAnOverlap) {
  sim::Machine machine;
  Ram first(sim::Space::Memory, 0x1000, 0x10);
  Ram second(sim::Space::Memory, 0x1000, 0x100);
  machine.Attach(first);
  machine.Attach(second);
  HwMmioWrite8(0x1004, 0xAA);
  HwMmioWrite8(0x1024, 0xBB);
  EXPECT_EQ(first.Read(sim::Space::Memory, 0x1004, 1), 0xAAu);
  EXPECT_EQ(second.Read(sim::Space::Memory, 0x1004, 1), 0u);
  EXPECT_EQ(second.Read(sim::Space::Memory, 0x1024, 1), 0xBBu);
}

// Ram whose decoding is declared fixed, so the machine may remember its routes.
class FixedRam : public Ram {
public:
  using Ram::Ram;
  sim::Decoding DecodingIn(sim::Space) const override { return sim::Decoding::Fixed; }
};

// A register that decodes only while switched on, in front of the fixed ram.
class Switchable : public Ram {
public:
  using Ram::Ram;
  bool on = false;
  bool Decodes(sim::Space space, uint64_t address, unsigned width) const override {
    return on && Ram::Decodes(space, address, width);
  }
};

// A route the machine remembers answers as the walk would: every access still costs and counts,
// a dynamic decoder ahead takes over when it starts decoding, a new device is consulted, and a
// trace turned on later sees every access.
TEST(Machine, RememberedRoutesAnswerAsTheDevicesDecode) {
  sim::Machine machine;
  FixedRam ram(sim::Space::Io, 0x3F8, 8);
  machine.Attach(ram);
  HwIoWrite8(0x3F8, 0x11);
  HwIoWrite8(0x3F8, 0x22);
  EXPECT_EQ(HwIoRead8(0x3F8), 0x22);
  EXPECT_EQ(machine.AccessCount(), 3u);
  EXPECT_EQ(machine.NowNs(), 3 * sim::PortAccessNs);

  {
    sim::Machine ahead; // current until the end of the block
    Switchable front(sim::Space::Io, 0x3F8, 8);
    FixedRam back(sim::Space::Io, 0x3F8, 8);
    ahead.Attach(front);
    ahead.Attach(back);
    HwIoWrite8(0x3F9, 0x33);
    HwIoWrite8(0x3F9, 0x44);
    front.on = true;
    HwIoWrite8(0x3F9, 0x55);
    EXPECT_EQ(back.Read(sim::Space::Io, 0x3F9, 1), 0x44u);
    EXPECT_EQ(front.Read(sim::Space::Io, 0x3F9, 1), 0x55u);
  }

  // Remembered while nothing else decoded it; the later device stands behind the first.
  FixedRam later(sim::Space::Io, 0x3F8, 0x10);
  machine.Attach(later);
  HwIoWrite8(0x3F8, 0x66);
  HwIoWrite8(0x400, 0x77);
  EXPECT_EQ(ram.Read(sim::Space::Io, 0x3F8, 1), 0x66u);
  EXPECT_EQ(later.Read(sim::Space::Io, 0x400, 1), 0x77u);

  machine.SetTracing(true);
  EXPECT_EQ(HwIoRead8(0x3F8), 0x66);
  HwIoWrite8(0x3F8, 0x88);
  EXPECT_EQ(sim::FormatTrace(machine.Trace()),
            (std::vector<std::string>{"io r8 0x03F8 0x66", "io w8 0x03F8 0x88"}));
  machine.SetTracing(false);
  HwIoWrite8(0x3F8, 0x99);
  EXPECT_EQ(machine.Trace().size(), 2u);
  EXPECT_EQ(ram.Read(sim::Space::Io, 0x3F8, 1), 0x99u);
}

// Fixed ram that answers one access width only.
class WidthRam : public FixedRam {
public:
  WidthRam(sim::Space space, uint64_t base, uint64_t size, unsigned width)
      : FixedRam(space, base, size), width_(width) {}
  bool Decodes(sim::Space space, uint64_t address, unsigned width) const override {
    return width == width_ && FixedRam::Decodes(space, address, width);
  }

private:
  unsigned width_;
};

// Remembered routes are kept by space, width and address: repeated accesses that differ in one
// of them still reach the device the walk finds, an address no device decodes reads all-ones
// however often it is read, and a width the seam never uses is walked every time.
TEST(Machine, RememberedRoutesKeepSpacesWidthsAndAddressesApart) {
  sim::Machine machine;
  WidthRam dwords(sim::Space::Memory, 0x100, 0x10, 4);
  WidthRam bytes(sim::Space::Memory, 0x100, 0x10, 1);
  FixedRam ports(sim::Space::Io, 0x100, 0x10);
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
    EXPECT_EQ(HwMmioRead16(0x104), 0xFFFF); // no device takes two bytes
    EXPECT_EQ(machine.Read(sim::Space::Memory, 0x104, 3), 0xFFFFFFu);
  }
  EXPECT_EQ(dwords.Read(sim::Space::Memory, 0x104, 4), 0xA1A2A3A5u);
  EXPECT_EQ(bytes.Read(sim::Space::Memory, 0x104, 4), 0xB2u);
  EXPECT_EQ(ports.Read(sim::Space::Io, 0x104, 4), 0xC2u);
}

// Fixed ram with a port of its own for byte reads at one address, which answers apart from the
// ram so a test can tell which of the two an access reached.
class PortedRam : public FixedRam {
public:
  PortedRam(sim::Space space, uint64_t base, uint64_t size, uint64_t ported)
      : FixedRam(space, base, size), ported_(ported) {}
  sim::RegisterPort PortAt(sim::Space, uint64_t address, unsigned width) override {
    return address == ported_ && width == 1 ? sim::RegisterPort{ReadPort, nullptr}
                                            : sim::RegisterPort{};
  }
  std::vector<uint64_t> portReads;

private:
  static uint64_t ReadPort(sim::Device& device, uint64_t address) {
    static_cast<PortedRam&>(device).portReads.push_back(address);
    return 0x1FF; // wider than the access: the machine keeps only its byte
  }
  uint64_t ported_;
};

// A port answers only the remembered accesses of its own register, direction and width, each
// still costing and counting; the first access of a route and every traced one go to Read.
TEST(Machine, ARegisterPortAnswersOnlyItsRememberedAccesses) {
  sim::Machine machine;
  PortedRam ram(sim::Space::Io, 0x3F8, 8, 0x3FD);
  machine.Attach(ram);
  EXPECT_EQ(HwIoRead8(0x3FD), 0x00); // routed by the walk: Read
  EXPECT_EQ(HwIoRead8(0x3FD), 0xFF); // remembered: the port
  HwIoWrite8(0x3FD, 0x60);           // no write port: Write
  EXPECT_EQ(machine.Read(sim::Space::Io, 0x3FD, 1), 0xFFu);
  EXPECT_EQ(HwIoRead16(0x3FD), 0x0060); // another width
  EXPECT_EQ(HwIoRead8(0x3FC), 0x00);    // another address
  EXPECT_EQ(HwIoRead8(0x3FC), 0x00);
  machine.SetTracing(true);
  EXPECT_EQ(HwIoRead8(0x3FD), 0x60);
  EXPECT_EQ(ram.portReads, (std::vector<uint64_t>{0x3FD, 0x3FD}));
  EXPECT_EQ(machine.AccessCount(), 8u);
  EXPECT_EQ(machine.NowNs(), 8 * sim::PortAccessNs);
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
