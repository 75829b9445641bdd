#include "model/board/Board.h"
#include "model/devices/PciBus.h"
#include "model/machine/Machine.h"
#include "src/Include/Hardware.h"
#include "tests/support/DefaultSettings.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// The default board's PCI side: host bridge, LPC bridge and EHCI controller behind both
// configuration routes.
class SimPciBus : public ::testing::Test {
protected:
  SimPciBus() {
    config_.revision = 0x05;
    sim::AttachDevices(config_, machine_, devices_);
  }
  sim::BoardConfig config_;
  sim::Machine machine_;
  sim::Devices devices_;
};

uint32_t PortRead(uint32_t latch, uint16_t port, unsigned width) {
  HwIoWrite32(0xCF8, latch);
  switch (width) {
  case 1:
    return HwIoRead8(port);
  case 2:
    return HwIoRead16(port);
  default:
    return HwIoRead32(port);
  }
}

TEST_F(SimPciBus, BothRoutesReachTheSameRegisters) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  HwMmioWrite32(0xE00F8040, 0x00000402);
  struct Case {
    const char* name;
    uint64_t mmio;     // memory-mapped address
    uint32_t latch;    // 0xCF8 value
    uint16_t dataPort; // 0xCFC..0xCFF
    unsigned width;
    uint32_t expected;
  };
  const Case cases[] = {
      {"LPC revision ID, 8-bit", 0xE00F8008, 0x8000F808, 0xCFC, 1, 0x05},
      {"LPC ACPI base, 32-bit", 0xE00F8040, 0x8000F840, 0xCFC, 4, 0x402},
      {"LPC ACPI base high byte of low word", 0xE00F8041, 0x8000F840, 0xCFD, 1, 0x04},
      {"LPC ACPI base upper word", 0xE00F8042, 0x8000F840, 0xCFE, 2, 0x0000},
      {"EHCI memory base, 32-bit", 0xE00D0010, 0x8000D010, 0xCFC, 4, 0x90000000},
      {"absent function 0/27/0", 0xE00D8000, 0x8000D800, 0xCFC, 4, 0xFFFFFFFF},
      {"absent function on bus 1, 16-bit", 0xE0100002, 0x80010000, 0xCFE, 2, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t viaMemory = 0;
    switch (c.width) {
    case 1:
      viaMemory = HwMmioRead8(c.mmio);
      break;
    case 2:
      viaMemory = HwMmioRead16(c.mmio);
      break;
    default:
      viaMemory = HwMmioRead32(c.mmio);
    }
    EXPECT_EQ(viaMemory, c.expected);
    EXPECT_EQ(PortRead(c.latch, c.dataPort, c.width), c.expected);
  }
}

TEST_F(SimPciBus, PortWritesMergeIntoTheDwordAndTheLatchReadsBack) {
  HwIoWrite32(0xCF8, 0x8000F840);
  HwIoWrite32(0xCFC, 0x11223344);
  HwIoWrite8(0xCFD, 0xAB);
  HwIoWrite16(0xCFE, 0xCDEF);
  EXPECT_EQ(HwIoRead32(0xCF8), 0x8000F840u);
  EXPECT_EQ(HwMmioRead32(0xE00F8040), 0xCDEFAB44u);
  EXPECT_EQ(devices_.lpc.AcpiBaseRegister(), 0xCDEFAB44u);
}

TEST_F(SimPciBus, WithoutTheEnableBitTheDataPortDecodesNothing) {
  HwIoWrite32(0xCF8, 0x0000F840); // bit 31 clear
  HwIoWrite32(0xCFC, 0x12345678);
  EXPECT_EQ(HwIoRead32(0xCFC), 0xFFFFFFFFu);
  EXPECT_EQ(devices_.lpc.AcpiBaseRegister(), 0u);
}

TEST_F(SimPciBus, RevisionIdIgnoresWrites) {
  HwMmioWrite8(0xE00F8008, 0x0B);
  EXPECT_EQ(HwMmioRead8(0xE00F8008), 0x05);
}

// Functions on bus 0 and beyond, each reached through both routes at its own location only.
TEST(SimPciBusLocations, EachFunctionAnswersAtItsLocationOnly) {
  sim::Machine machine;
  sim::PciExpressWindow window(0xE0000000);
  sim::PciConfigPorts ports;
  sim::PciFunction first({0, 0, 0}), last({0, 31, 7}), bus1({1, 0, 0}), bus255({255, 31, 7});
  for (sim::Device* device :
       std::initializer_list<sim::Device*>{&window, &ports, &first, &last, &bus1, &bus255}) {
    machine.Attach(*device);
  }
  first.Poke32(0, 0x2222);
  last.Poke32(0, 0x3333);
  bus1.Poke32(0, 0x4444);
  bus255.Poke32(0, 0x5555);
  struct Case {
    sim::PciLocation location;
    uint32_t expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0x2222},     {{0, 31, 7}, 0x3333},     {{1, 0, 0}, 0x4444},
      {{255, 31, 7}, 0x5555},  {{0, 0, 1}, 0xFFFFFFFF},  {{0, 1, 0}, 0xFFFFFFFF},
      {{1, 0, 1}, 0xFFFFFFFF}, {{0, 31, 6}, 0xFFFFFFFF}, {{255, 31, 6}, 0xFFFFFFFF},
      {{2, 0, 0}, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    const uint32_t id =
        uint32_t{c.location.bus} << 8 | uint32_t{c.location.device} << 3 | c.location.function;
    SCOPED_TRACE(testing::Message() << "function " << int{c.location.bus} << "/"
                                    << int{c.location.device} << "/" << int{c.location.function});
    EXPECT_EQ(HwMmioRead32(0xE0000000 + (uint64_t{id} << 12)), c.expected);
    HwIoWrite32(sim::PciConfigPorts::AddressPort, 0x80000000 | id << 8);
    EXPECT_EQ(HwIoRead32(sim::PciConfigPorts::DataPort), c.expected);
  }
}

// Whole dwords through the window at the edges of a function's 256 bytes, on bus 0 and beyond:
// the last dword is the function's, anything past it reads zero and takes no write, and a dword
// that is not aligned reads the bytes the access covers. Each access is made twice, first decoded,
// then from the map's cache.
TEST(SimPciBusWindowDwords, EveryDwordReachesItsOwnRegisterOnly) {
  sim::Machine machine;
  sim::PciExpressWindow window(0xE0000000);
  sim::PciFunction busZero({0, 31, 7}), busOne({1, 31, 7}), later({0, 30, 7});
  machine.Attach(window);
  machine.Attach(busZero);
  machine.Attach(busOne);
  struct Case {
    const char* name;
    uint16_t reg;
    uint32_t expected; // read back after the write of 0xA5A5A5A5
    uint32_t lastDword;
  };
  const Case cases[] = {
      {"first dword", 0x000, 0xA5A5A5A5, 0x000000FC},
      {"last dword", 0x0FC, 0xA5A5A5A5, 0xA5A5A5A5},
      {"past the 256 bytes", 0x100, 0x00000000, 0x000000FC},
      {"last dword of the 4 KiB", 0xFFC, 0x00000000, 0x000000FC},
      {"not aligned", 0x0FD, 0x00A5A5A5, 0xA5A5A5FC},
  };
  for (const Case& c : cases) {
    for (const uint32_t id : {0x00FFu, 0x01FFu}) {
      sim::PciFunction& function = id == 0x00FF ? busZero : busOne;
      const uint64_t address = 0xE0000000 + (uint64_t{id} << 12) + c.reg;
      for (const char* route : {"decoded", "cached"}) {
        SCOPED_TRACE(testing::Message() << c.name << ", routing id " << id << ", " << route);
        for (uint16_t reg = 0; reg < sim::PciFunction::ConfigSize; reg += 4) {
          function.Poke32(reg, reg);
        }
        HwMmioWrite32(address, 0xA5A5A5A5);
        EXPECT_EQ(HwMmioRead32(address), c.expected);
        EXPECT_EQ(function.Peek32(0xFC), c.lastDword);
        EXPECT_EQ(function.Peek32(0xF8), 0xF8u); // the dword before is left alone
      }
    }
  }
  // A function attached where nothing answered, after that was cached, is the one reached.
  EXPECT_EQ(HwMmioRead32(0xE00F70FC), 0xFFFFFFFFu);
  EXPECT_EQ(HwMmioRead32(0xE00F70FC), 0xFFFFFFFFu);
  later.Poke32(0xFC, 0x600D);
  machine.Attach(later);
  EXPECT_EQ(HwMmioRead32(0xE00F70FC), 0x600Du);
  HwMmioWrite32(0xE00F70FC, 0x1234);
  EXPECT_EQ(later.Peek32(0xFC), 0x1234u);
}

TEST(SimPciBusQ35, ConfigurationWindowReadsZeroAndPortsReachNothing) {
  sim::BoardConfig config;
  config.kind = sim::BoardKind::Q35;
  sim::Machine machine;
  sim::Devices devices;
  sim::AttachDevices(config, machine, devices);
  HwMmioWrite32(0xE00000D8, 0x100);
  EXPECT_EQ(HwMmioRead32(0xE00000D8), 0u);
  EXPECT_EQ(HwMmioRead8(0xE00F8008), 0u);
  EXPECT_EQ(PortRead(0x8000F808, 0xCFC, 4), 0xFFFFFFFFu);
  EXPECT_EQ(HwIoRead8(0x0408), 0xFF);
  EXPECT_EQ(HwIoRead8(sim::SerialBase + sim::Uart16550::Lsr), 0x60); // the UART is there
}

} // namespace
