/*
 * Drives the host bridge's message mailbox, three memory-mapped registers through which a driver
 * reaches sideband registers, and checks the model behind it. The fixture attaches the default
 * board's devices to a machine; Read and Write then issue commands as a driver would, while
 * devices_.sideband and the bridge's counters show what really happened. Writing the control
 * register runs the command, so everything the command needs must be in place before that write.
 */
#include "model/board/Board.h"
#include "model/devices/HostBridge.h"
#include "model/machine/Machine.h"
#include "src/Include/Hardware.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t MsgCtrl = 0xE00000D0;
constexpr uint64_t MsgData = 0xE00000D4;
constexpr uint64_t MsgAddrExt = 0xE00000D8;

// Packs the opcode into bits 31:24, the port into 23:16 and the low offset byte into 15:8; 0xF0
// sets all four byte enables. Command(0x11, 0x03, 0x11) is 0x110311F0. Offset bits above the low
// byte don't fit here and go through MsgAddrExt.
uint32_t Command(uint8_t opcode, uint8_t port, uint32_t offset) {
  return (uint32_t{opcode} << 24) | (uint32_t{port} << 16) | ((offset & 0xFF) << 8) | 0xF0;
}

class SimHostBridge : public ::testing::Test {
protected:
  SimHostBridge() { sim::AttachDevices(config_, machine_, devices_); }

  uint32_t Read(uint8_t opcode, uint8_t port, uint32_t offset) {
    // Written even when it is zero, or the upper offset of an earlier command would still apply.
    // Offset 0x1E0 splits into 0x100 here and 0xE0 in the command.
    HwMmioWrite32(MsgAddrExt, offset & 0xFFFFFF00);
    HwMmioWrite32(MsgCtrl, Command(opcode, port, offset));
    return HwMmioRead32(MsgData);
  }
  void Write(uint8_t opcode, uint8_t port, uint32_t offset, uint32_t value) {
    HwMmioWrite32(MsgAddrExt, offset & 0xFFFFFF00);
    // Data goes in before control, because the control write is what sends it.
    HwMmioWrite32(MsgData, value);
    HwMmioWrite32(MsgCtrl, Command(opcode, port, offset));
  }

  sim::BoardConfig config_;
  sim::Machine machine_;
  sim::Devices devices_;
};

// One port of each opcode class, plus offsets that need the extension register.
TEST_F(SimHostBridge, EachPortAnswersOnlyItsOwnOpcodes) {
  struct Case {
    uint8_t port;
    uint32_t offset;
    uint8_t read;
    uint8_t write;
  };
  const Case cases[] = {
      {0x06, 0x10, 0x00, 0x01},   {0x55, 0xFC, 0x04, 0x05}, {0x58, 0x1E0, 0x06, 0x07},
      {0xA2, 0xC000, 0x06, 0x07}, {0x00, 0x18, 0x10, 0x11}, {0xA8, 0x4900, 0x10, 0x11},
  };
  const uint8_t allOpcodes[] = {0x00, 0x01, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11};
  uint32_t stamp = 0x10000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "port 0x" << std::hex << int{c.port} << " offset 0x" << c.offset);
    const sim::SidebandKey key{c.port, c.offset};
    devices_.sideband.Preset(key, 0xA5A5A5A5);
    for (uint8_t opcode : allOpcodes) {
      if (opcode == c.read || opcode == c.write) {
        continue;
      }
      const size_t before = devices_.hostBridge.BadCommands().size();
      HwMmioWrite32(MsgData, 0x0BADBEEF);
      Write(opcode, c.port, c.offset, 0x12345678);
      EXPECT_EQ(devices_.hostBridge.BadCommands().size(), before + 1) << "opcode " << int{opcode};
      EXPECT_EQ(devices_.sideband.Value(key), 0xA5A5A5A5u) << "opcode " << int{opcode};
      // No unit claims it: the data register reads all-ones, not the value the driver wrote.
      EXPECT_EQ(HwMmioRead32(MsgData), 0xFFFFFFFFu) << "unclaimed, opcode " << int{opcode};
    }
    // A new stamp for each port, so a value left by an earlier row can't pass for this one.
    Write(c.write, c.port, c.offset, ++stamp);
    EXPECT_EQ(devices_.sideband.Value(key), stamp);
    // Wipes the stamp that Write left in the data register, so the read below has to fetch it from
    // the sideband register.
    HwMmioWrite32(MsgData, 0);
    EXPECT_EQ(Read(c.read, c.port, c.offset), stamp);
    // The low offset byte alone names another register.
    EXPECT_EQ(devices_.sideband.Value({c.port, c.offset & 0xFF}),
              (c.offset & ~0xFFu) != 0 ? 0u : stamp);
  }
  // One good write and one good read per row; the rejected commands count in neither total.
  EXPECT_EQ(devices_.hostBridge.WriteCommands(), std::size(cases));
  EXPECT_EQ(devices_.hostBridge.ReadCommands(), std::size(cases));
  // Every bad command is a driver fault the model saw, counted under one name.
  ASSERT_EQ(devices_.hostBridge.Faults().size(), 1u);
  // Six wrong opcodes for each of six rows make 36 in both counts.
  EXPECT_EQ(devices_.hostBridge.Faults()[0].count, devices_.hostBridge.BadCommands().size());
}

TEST_F(SimHostBridge, ByteEnablesOtherThanAllFourAreBadCommands) {
  HwMmioWrite32(MsgAddrExt, 0);
  HwMmioWrite32(MsgData, 0x55);
  HwMmioWrite32(MsgCtrl, Command(0x11, 0x03, 0x11) & ~0x10u); // enables 0xE
  ASSERT_EQ(devices_.hostBridge.BadCommands().size(), 1u);
  EXPECT_EQ(devices_.hostBridge.BadCommands()[0].control, 0x110311E0u);
  EXPECT_EQ(devices_.sideband.Value({0x03, 0x11}), 0u);
  EXPECT_EQ(HwMmioRead32(MsgData), 0xFFFFFFFFu);
}

TEST_F(SimHostBridge, NonStickyBitsKeepTheirOldValue) {
  devices_.sideband.Preset({0x03, 0x11}, 0x80004000);
  devices_.sideband.SetNonSticky({0x03, 0x11}, 0x0000C000);
  // Mask 0xC000 keeps bit 14 set and bit 15 clear from the old value, while the other bits come
  // from the write: (0x8001 & ~0xC000) | (0x80004000 & 0xC000) is 0x4001, so bit 31 is lost.
  Write(0x11, 0x03, 0x11, 0x00008001);
  EXPECT_EQ(Read(0x10, 0x03, 0x11), 0x00004001u);
}

TEST_F(SimHostBridge, CountsEveryMailboxAccessAndTouchesOnlyCommandedRegisters) {
  Write(0x11, 0x02, 0x20, 1);
  Read(0x10, 0x02, 0x24);
  HwMmioRead32(0xE0000000); // the bridge, but not the mailbox
  // Three accesses for the write and three for the read; the read at 0xE0000000 adds none.
  EXPECT_EQ(devices_.hostBridge.MailboxAccesses(), 6u);
  const sim::SidebandKeys touched = {{0x02, 0x20}, {0x02, 0x24}};
  EXPECT_EQ(devices_.sideband.Touched(), touched);
}

} // namespace
