#include "src/Library/Base/RegisterAccess.h"

#include "model/devices/PciBus.h"
#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> TraceLines(const sim::Machine& Machine) {
  std::vector<std::string> Lines;
  for (const sim::Access& Access : Machine.Trace()) {
    Lines.push_back(sim::FormatAccess(Access));
  }
  return Lines;
}

// Nothing decodes these addresses, so reads show all-ones, as on a real bus.
TEST(RegisterAccess, EachWrapperMakesOneAccessOfItsWidth) {
  struct Case {
    const char* Name;
    std::function<void()> Access;
    const char* Line;
  };
  // The expected lines pin the width as well as the value, since the value is padded to the access
  // size: 0x900000A0 written as 64 bits must show as 0x00000000900000A0 in a single access, so two
  // 32-bit halves would fail.
  const Case Cases[] = {
      {"MmioRead8", [] { MmioRead8(0xE00F8008); }, "mem r8 0xE00F8008 0xFF"},
      {"MmioRead16", [] { MmioRead16(0xE00F8042); }, "mem r16 0xE00F8042 0xFFFF"},
      {"MmioRead32", [] { MmioRead32(0xE00000D4); }, "mem r32 0xE00000D4 0xFFFFFFFF"},
      {"MmioWrite8", [] { MmioWrite8(0xE00F8041, 0x5A); }, "mem w8 0xE00F8041 0x5A"},
      {"MmioWrite16", [] { MmioWrite16(0xE00F8040, 0x0402); }, "mem w16 0xE00F8040 0x0402"},
      {"MmioWrite32", [] { MmioWrite32(0xE00000D0, 0x10000000); }, "mem w32 0xE00000D0 0x10000000"},
      {"MmioRead64", [] { MmioRead64(0x7E000018); }, "mem r64 0x7E000018 0xFFFFFFFFFFFFFFFF"},
      {"MmioWrite64", [] { MmioWrite64(0x7E000018, 0x900000A0); },
       "mem w64 0x7E000018 0x00000000900000A0"},
      {"IoRead8", [] { IoRead8(0x3FD); }, "io r8 0x03FD 0xFF"},
      {"IoRead16", [] { IoRead16(0x402); }, "io r16 0x0402 0xFFFF"},
      {"IoRead32", [] { IoRead32(0x408); }, "io r32 0x0408 0xFFFFFFFF"},
      {"IoWrite8", [] { IoWrite8(0x3F8, 'A'); }, "io w8 0x03F8 0x41"},
      {"IoWrite16", [] { IoWrite16(0x402, 0xBEEF); }, "io w16 0x0402 0xBEEF"},
      {"IoWrite32", [] { IoWrite32(0x404, 0x12345678); }, "io w32 0x0404 0x12345678"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new machine for each row starts with an empty trace, so the comparison with a one-element
    // vector also catches a wrapper that makes a second access.
    sim::Machine Machine;
    Machine.SetTracing(true);
    C.Access();
    EXPECT_EQ(TraceLines(Machine), std::vector<std::string>{C.Line});
  }
}

TEST(RegisterAccess, MisalignedAccessAssertsBeforeTouchingTheBus) {
  struct Case {
    const char* Name;
    std::function<void()> Access;
    const char* Text;
  };
  const Case Cases[] = {
      {"MmioRead16", [] { MmioRead16(0xE00F8041); }, "(Address & 1) == 0"},
      {"MmioWrite16", [] { MmioWrite16(0xE00F8043, 0); }, "(Address & 1) == 0"},
      {"MmioRead32", [] { MmioRead32(0xE00000D2); }, "(Address & 3) == 0"},
      {"MmioWrite32", [] { MmioWrite32(0xE00000D1, 0); }, "(Address & 3) == 0"},
      {"MmioRead64", [] { MmioRead64(0x7E00001C); }, "(Address & 7) == 0"},
      {"MmioWrite64", [] { MmioWrite64(0x7E000019, 0); }, "(Address & 7) == 0"},
      {"IoRead16", [] { IoRead16(0x401); }, "(Port & 1) == 0"},
      {"IoRead32", [] { IoRead32(0x40A); }, "(Port & 3) == 0"},
      {"IoWrite32", [] { IoWrite32(0x409, 0); }, "(Port & 3) == 0"},
      {"PciPortRead32", [] { PciPortRead32(PciAddress(0, 26, 0, 0x12)); }, "(Address & 3) == 0"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    sim::Machine Machine;
    sim::Uart16550 Uart{Settings::SerialPortBase};
    Machine.Attach(Uart);
    Machine.SetTracing(true);
    EXPECT_THROW(C.Access(), sim::BreakpointTrap);
    const std::string Sent = Uart.Transmitted();
    EXPECT_EQ(Sent.rfind("ASSERT [Korrin] RegisterAccess.cpp(", 0), 0u) << Sent;
    EXPECT_EQ(Sent.substr(Sent.find("): ") + 3), std::string(C.Text) + "\r\n");
    // Only the UART's own ports and the breakpoint: the access itself never happened.
    for (const sim::Access& Access : Machine.Trace()) {
      if (Access.kind != sim::Access::Kind::Cpu) {
        EXPECT_EQ(Access.space, sim::Space::Io);
        EXPECT_GE(Access.address, Settings::SerialPortBase);
        EXPECT_LE(Access.address, Settings::SerialPortBase + 7u);
      }
    }
  }
}

// Port 0xCF8 holds another owner's address when we start; it must hold it again afterwards, and
// the interrupt flag must come back as it was.
class PciPortTest : public ::testing::Test {
protected:
  // Enable bit, bus 0, device 31, function 0, register 0x40. No row below selects this address, so
  // a missing restore can't go unnoticed.
  static constexpr uint32_t ForeignAddress = 0x8000F840;

  PciPortTest() {
    mController.Poke32(0x00, 0x12345678);
    mController.Poke32(0x10, 0xFED00000);
    mMachine.Attach(mPorts);
    mMachine.Attach(mController);
    IoWrite32(0xCF8, ForeignAddress);
    mMachine.SetTracing(true);
  }

  sim::Machine mMachine;
  sim::PciFunction mController{{0, 26, 0}};
  sim::PciConfigPorts mPorts;
};

TEST_F(PciPortTest, EachAccessSavesSelectsAccessesAndRestores) {
  struct Case {
    const char* Name;
    bool InterruptsOn;
    std::function<uint32_t()> Access;
    uint32_t Result;
    std::vector<std::string> Trace;
  };
  // The selected value is 0x80000000 | bus << 16 | device << 11 | function << 8 | register with
  // its low two bits clear. Bus 0x12, device 3, function 5, register 0xA4 gives 0x80121DA4. A
  // 16-bit read at register 0x02 still selects dword 0 and takes the high half through port 0xCFC
  // + 2. Rows share one controller, so the read of 0xFED00000 has to come before the write that
  // replaces it.
  const Case Cases[] = {
      {"32-bit read",
       true,
       [] { return PciPortRead32(PciAddress(0, 26, 0, 0x10)); },
       0xFED00000,
       {"cpu pushf", "cpu cli", "io r32 0x0CF8 0x8000F840", "io w32 0x0CF8 0x8000D010",
        "io r32 0x0CFC 0xFED00000", "io w32 0x0CF8 0x8000F840", "cpu sti"}},
      {"16-bit read of the low half",
       true,
       [] { return PciPortRead16(PciAddress(0, 26, 0, 0x00)); },
       0x5678,
       {"cpu pushf", "cpu cli", "io r32 0x0CF8 0x8000F840", "io w32 0x0CF8 0x8000D000",
        "io r16 0x0CFC 0x5678", "io w32 0x0CF8 0x8000F840", "cpu sti"}},
      {"16-bit read of the high half, interrupts already off",
       false,
       [] { return PciPortRead16(PciAddress(0, 26, 0, 0x02)); },
       0x1234,
       {"cpu pushf", "cpu cli", "io r32 0x0CF8 0x8000F840", "io w32 0x0CF8 0x8000D000",
        "io r16 0x0CFE 0x1234", "io w32 0x0CF8 0x8000F840", "cpu cli"}},
      {"32-bit write",
       true,
       [this] {
         // Peek32 looks into the model directly, so the read-back adds no line to the expected
         // trace.
         PciPortWrite32(PciAddress(0, 26, 0, 0x10), 0xFEDC0000);
         return mController.Peek32(0x10);
       },
       0xFEDC0000,
       {"cpu pushf", "cpu cli", "io r32 0x0CF8 0x8000F840", "io w32 0x0CF8 0x8000D010",
        "io w32 0x0CFC 0xFEDC0000", "io w32 0x0CF8 0x8000F840", "cpu sti"}},
      {"every field of the address, absent function",
       true,
       [] { return PciPortRead32(PciAddress(0x12, 3, 5, 0xA4)); },
       0xFFFFFFFF,
       {"cpu pushf", "cpu cli", "io r32 0x0CF8 0x8000F840", "io w32 0x0CF8 0x80121DA4",
        "io r32 0x0CFC 0xFFFFFFFF", "io w32 0x0CF8 0x8000F840", "cpu sti"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    mMachine.SetInterruptsEnabled(C.InterruptsOn);
    // Clearing comes after the interrupt flag is set, so the trace holds nothing but what the
    // wrapper does.
    mMachine.ClearTrace();
    EXPECT_EQ(C.Access(), C.Result);
    EXPECT_EQ(TraceLines(mMachine), C.Trace);
    EXPECT_EQ(mMachine.InterruptsEnabled(), C.InterruptsOn);
    EXPECT_EQ(mPorts.Latch(), ForeignAddress);
  }
}

} // namespace
