#include "src/Driver/PwrPerfProgram.h"
#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"
#include "tests/support/Cases.h"
#include "tests/support/Mailbox.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The mailbox, a UART to catch the log and the trace of mailbox accesses only.
struct PassFixture {
  PassFixture() {
    uart.SetIdeal(true); // the log's text, not the line's pace
    machine.Attach(uart);
    machine.SetTracing(true);
  }
  ~PassFixture() {
    // Every command was one the host bridge takes for its port.
    EXPECT_TRUE(mailbox.host.BadCommands().empty());
  }
  std::vector<std::string> MailboxTrace() const {
    std::vector<std::string> lines;
    for (const sim::Access& access : machine.Trace()) {
      if (access.space == sim::Space::Memory) {
        lines.push_back(sim::FormatNamedAccess(access));
      }
    }
    return lines;
  }
  sim::Machine machine;
  support::Mailbox mailbox{machine};
  sim::Uart16550 uart{Settings::SerialPortBase};
};

struct FieldCase {
  const char* name;
  PwrPerfRegisterEntry record;
  uint32_t before;
  uint32_t stuck;
  uint32_t after;
  const char* line;
};

const FieldCase kFieldCases[] = {
    {"OneBitSetsOnlyThatBit",
     {0x00, 0x18, 22, 22, 0x1},
     0x00002000,
     0,
     0x00402000,
     "Output PwrPerf Register: PortID: 0x0, Offset:0x18, Field[22:22], Value:       1. "
     "Result:       1\r\n"},
    {"WholeRegisterReplaced",
     {0xA9, 0x28, 31, 0, 0x0},
     0xDEADBEEF,
     0,
     0x00000000,
     "Output PwrPerf Register: PortID: 0xA9, Offset:0x28, Field[31: 0], Value:       0. "
     "Result:       0\r\n"},
    {"HighFieldKeepsLowBits",
     {0x63, 0x600, 31, 15, 0x5},
     0xFFFFFFFF,
     0,
     0x0002FFFF,
     "Output PwrPerf Register: PortID: 0x63, Offset:0x600, Field[31:15], Value:       5. "
     "Result:       5\r\n"},
    {"MidFieldRendersPaddedBits",
     {0xA2, 0xC000, 22, 9, 0x1},
     0x007FFE00,
     0,
     0x00000200,
     "Output PwrPerf Register: PortID: 0xA2, Offset:0xC000, Field[22: 9], Value:       1. "
     "Result:       1\r\n"},
    // The value goes in unmasked: a value wider than its field spills above it.
    {"ValueNotMaskedToField",
     {0x03, 0x11, 3, 0, 0x1F},
     0x00000000,
     0,
     0x0000001F,
     "Output PwrPerf Register: PortID: 0x3, Offset:0x11, Field[ 3: 0], Value:      1F. "
     "Result:       F\r\n"},
    // Low bit above high bit: nothing cleared, the value still ORed in, the field reads as zero.
    {"EmptyMaskOnlyOrs",
     {0x02, 0x5, 3, 5, 0x1},
     0x12345600,
     0,
     0x12345620,
     "Output PwrPerf Register: PortID: 0x2, Offset:0x5, Field[ 3: 5], Value:       1. "
     "Result:       0\r\n"},
    {"FieldThatDoesNotTakeShowsInResult",
     {0x58, 0x1E0, 7, 4, 0xA},
     0x000000F0,
     0x00000040,
     0x000000E0,
     "Output PwrPerf Register: PortID: 0x58, Offset:0x1E0, Field[ 7: 4], Value:       A. "
     "Result:       E\r\n"},
};

class PwrPerfField : public testing::TestWithParam<FieldCase> {};

TEST_P(PwrPerfField, ReadModifyWriteThenReadBackAndReport) {
  const FieldCase& c = GetParam();
  PassFixture f;
  // Copies: the record is packed, and a reference to its Offset would be misaligned.
  const sim::SidebandKey key{uint8_t{c.record.Port}, uint32_t{c.record.Offset}};
  f.mailbox.sideband.Preset(key, c.before);
  f.mailbox.sideband.SetNonSticky(key, c.stuck);

  ProgramPwrPerfRecords(&c.record, 1);

  EXPECT_EQ(f.mailbox.sideband.Value(key), c.after);
  EXPECT_EQ(f.uart.Transmitted(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Records, PwrPerfField, testing::ValuesIn(kFieldCases),
                         support::CaseName{});

TEST(PwrPerfPass, EachRecordIsReadWrittenAndReadBackOnTheBus) {
  PassFixture f;
  f.mailbox.sideband.Preset({0x63, 0x600}, 0xFFFFFFFF);
  const PwrPerfRegisterEntry record = {0x63, 0x600, 31, 15, 0x5};

  ProgramPwrPerfRecords(&record, 1);

  const std::vector<std::string> expected = {
      "mem w32 MSG_ADDR_EXT 0x00000600", "mem w32 MSG_CTRL 0x066300F0",
      "mem r32 MSG_DATA 0xFFFFFFFF",     "mem w32 MSG_ADDR_EXT 0x00000600",
      "mem w32 MSG_DATA 0x0002FFFF",     "mem w32 MSG_CTRL 0x076300F0",
      "mem w32 MSG_ADDR_EXT 0x00000600", "mem w32 MSG_CTRL 0x066300F0",
      "mem r32 MSG_DATA 0x0002FFFF",
  };
  EXPECT_EQ(f.MailboxTrace(), expected);
}

TEST(PwrPerfPass, SkipsEmptyRecordsAndNeverMergesRepeats) {
  PassFixture f;
  // An all-zero record between three identical ones, then a port-0 record with an offset.
  const PwrPerfRegisterEntry records[] = {
      {0x58, 0x40, 4, 4, 0x0}, {0x58, 0x40, 4, 4, 0x0}, {0x00, 0x00, 9, 3, 0x0},
      {0x58, 0x40, 4, 4, 0x0}, {0x00, 0x21, 8, 8, 0x0},
  };
  f.mailbox.sideband.Preset({0x00, 0x21}, 0x00000100);

  ProgramPwrPerfRecords(records, 5);

  const std::string repeated = "Output PwrPerf Register: PortID: 0x58, Offset:0x40, Field[ 4: 4], "
                               "Value:       0. Result:       0\r\n";
  EXPECT_EQ(f.uart.Transmitted(),
            repeated + repeated + repeated +
                "Output PwrPerf Register: PortID: 0x0, Offset:0x21, Field[ 8: 8], Value:       "
                "0. Result:       0\r\n");
  // Nine mailbox accesses per applied record, none for the empty one.
  EXPECT_EQ(f.MailboxTrace().size(), 4u * 9u);
  EXPECT_EQ(f.mailbox.sideband.Value({0x00, 0x21}), 0u);
}

TEST(PwrPerfPass, ZeroCountTouchesNothing) {
  PassFixture f;
  const PwrPerfRegisterEntry record = {0x58, 0x40, 4, 4, 0x0};
  ProgramPwrPerfRecords(&record, 0);
  EXPECT_TRUE(f.machine.Trace().empty());
}

} // namespace
