/*
 * Runs the sideband read and write functions against a simulated machine and compares the memory
 * accesses they make with expected trace lines. The table cases attach a mailbox model, so they
 * also check the value held behind the port and offset. Further tests cover repeated writes and
 * the opcode chosen for a port. Tracing must be on before the call, since a machine holds no trace
 * until asked.
 */
#include "src/Driver/MsgBus.h"
#include "model/machine/Machine.h"
#include "tests/support/Cases.h"
#include "tests/support/Mailbox.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct MailboxCase {
  const char* name;
  bool write;
  uint8_t port;
  uint32_t offset;
  uint32_t value; // written, or answered by MSG_DATA for a read
  // A read sends the extended address, then the command, then fetches the data. A write puts the
  // data in before the command, so the command finds it in place.
  std::vector<std::string> trace;
};

// The command word packs opcode, port, low offset byte and 0xF0, from the top byte down. Writing
// port 0x58 at offset 0x1E0 sends 0x100 to MSG_ADDR_EXT, and 0x07, 0x58, 0xE0, 0xF0 as 0x0758E0F0.
const MailboxCase kMailboxCases[] = {
    {"Port00Offset18Read",
     false,
     0x00,
     0x18,
     0x00000011,
     {"mem w32 MSG_ADDR_EXT 0x00000000", "mem w32 MSG_CTRL 0x100018F0",
      "mem r32 MSG_DATA 0x00000011"}},
    {"Port58Offset1E0Write",
     true,
     0x58,
     0x1E0,
     0x0000003F,
     {"mem w32 MSG_ADDR_EXT 0x00000100", "mem w32 MSG_DATA 0x0000003F",
      "mem w32 MSG_CTRL 0x0758E0F0"}},
    {"Port55OffsetFCRead",
     false,
     0x55,
     0xFC,
     0xCAFEF00D,
     {"mem w32 MSG_ADDR_EXT 0x00000000", "mem w32 MSG_CTRL 0x0455FCF0",
      "mem r32 MSG_DATA 0xCAFEF00D"}},
    {"PortA2OffsetC000Write",
     true,
     0xA2,
     0xC000,
     0x00000001,
     {"mem w32 MSG_ADDR_EXT 0x0000C000", "mem w32 MSG_DATA 0x00000001",
      "mem w32 MSG_CTRL 0x07A200F0"}},
    {"Port06ReadUsesOpcodeZero",
     false,
     0x06,
     0x3,
     0x80000000,
     {"mem w32 MSG_ADDR_EXT 0x00000000", "mem w32 MSG_CTRL 0x000603F0",
      "mem r32 MSG_DATA 0x80000000"}},
    // Bits 31..8 of the offset go to MSG_ADDR_EXT in place, bits 7..0 to the command word.
    {"WideOffsetSplits",
     false,
     0x03,
     0x12345678,
     0x0,
     {"mem w32 MSG_ADDR_EXT 0x12345600", "mem w32 MSG_CTRL 0x100378F0",
      "mem r32 MSG_DATA 0x00000000"}},
};

class MsgBusAccess : public testing::TestWithParam<MailboxCase> {};

TEST_P(MsgBusAccess, IssuesThreeAccessesInOrder) {
  const MailboxCase& c = GetParam();
  sim::Machine machine;
  support::Mailbox mailbox(machine);
  if (!c.write) {
    mailbox.sideband.Preset({c.port, c.offset}, c.value); // what the read command loads
  }
  machine.SetTracing(true);

  if (c.write) {
    MsgBusWrite32(c.port, c.offset, c.value);
  } else {
    EXPECT_EQ(MsgBusRead32(c.port, c.offset), c.value);
  }
  EXPECT_EQ(sim::FormatNamedTrace(machine.Trace()), c.trace);
  // The host bridge took the command for this port and offset.
  EXPECT_TRUE(mailbox.host.BadCommands().empty());
  // After a write this is the value that arrived; after a read it shows that the preset register
  // was left unchanged.
  EXPECT_EQ(mailbox.sideband.Value({c.port, c.offset}), c.value);
}

INSTANTIATE_TEST_SUITE_P(Examples, MsgBusAccess, testing::ValuesIn(kMailboxCases),
                         support::CaseName{});

// No mailbox is attached, so the writes reach no device but are still traced, with plain
// addresses. The second write has the same port and offset and must still send 0x100 again: six
// accesses, not five.
TEST(MsgBusAccess, RewritesTheExtendedAddressBeforeEveryCommand) {
  sim::Machine machine;
  machine.SetTracing(true);
  MsgBusWrite32(0x58, 0x1E0, 0x1);
  MsgBusWrite32(0x58, 0x1E0, 0x2);
  const std::vector<std::string> expected = {
      "mem w32 0xE00000D8 0x00000100", "mem w32 0xE00000D4 0x00000001",
      "mem w32 0xE00000D0 0x0758E0F0", "mem w32 0xE00000D8 0x00000100",
      "mem w32 0xE00000D4 0x00000002", "mem w32 0xE00000D0 0x0758E0F0",
  };
  EXPECT_EQ(sim::FormatTrace(machine.Trace()), expected);
}

struct OpcodeClass {
  uint8_t read;
  std::vector<uint8_t> ports;
};

// Every port the tables use, plus neighbours of class members that fall through to the default.
const OpcodeClass kOpcodeClasses[] = {
    {0x00, {0x06, 0x10, 0x12, 0x17, 0x51, 0x53}},
    {0x04, {0x44, 0x54, 0x55, 0x5A}},
    {0x06,
     {0x04, 0x05, 0x0C, 0x13, 0x15, 0x16, 0x18, 0x45, 0x46, 0x47, 0x48, 0x58, 0x59, 0x63, 0xA0,
      0xA2, 0xA9}},
    {0x10, {0x00, 0x02, 0x03, 0xA8, 0x01, 0x07, 0x11, 0x14, 0x43, 0x49, 0x52, 0x5B, 0xA1, 0xFF}},
};

TEST(MsgBusOpcode, EachPortTakesItsClassAndWritesWithReadPlusOne) {
  for (const OpcodeClass& opcodeClass : kOpcodeClasses) {
    for (uint8_t port : opcodeClass.ports) {
      // Widened to unsigned, because a uint8_t would stream as a character.
      SCOPED_TRACE(testing::Message() << "port 0x" << std::hex << unsigned{port});
      EXPECT_EQ(MsgBusReadOpcode(port), opcodeClass.read);
      EXPECT_EQ(MsgBusWriteOpcode(port), opcodeClass.read + 1);
    }
  }
}

} // namespace
