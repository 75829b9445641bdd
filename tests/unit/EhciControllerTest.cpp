// The EHCI model: configuration space, when its register space decodes, and the debug port's
// transactions as the scripted device answers them.
#include "EhciController.h"
#include "EhciDebugHandle.h"
#include "Machine.h"
#include "PciBus.h"
#include "UsbDebugDevice.h"
#include "support/Cases.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>

namespace {

using sim::EhciController;
using sim::UsbAnswer;

constexpr uint32_t kBar = 0x90000000;
constexpr uint32_t kHandle = 0x7E000000;
constexpr uint64_t kControl = kBar + EhciController::DebugPortOffset;
constexpr sim::PciLocation kEhci{0, 26, 0};

struct Fixture {
  sim::Machine machine;
  sim::PciBus pci;
  sim::UsbDebugDevice device;
  EhciController ehci{device, kBar};
  sim::EhciDebugHandle handle{kHandle, ehci};
  Fixture() {
    pci.Add(kEhci, ehci);
    machine.Attach(ehci);
    machine.Attach(handle);
  }
  uint64_t Mem32(uint64_t address) { return machine.Read(sim::Space::Memory, address, 4); }
  void Mem8(uint64_t address, uint8_t value) {
    machine.Write(sim::Space::Memory, address, 1, value);
  }
};

TEST(EhciConfig, CommandAndMemoryBase) {
  Fixture f;
  // Sizing the base shows a 256-byte space; the status half of the command dword keeps zero.
  f.pci.Write(kEhci, EhciController::MemoryBaseReg, 4, 0xFFFFFFFF);
  EXPECT_EQ(f.pci.Read(kEhci, EhciController::MemoryBaseReg, 4), 0xFFFFFF00u);
  f.pci.Write(kEhci, EhciController::CommandReg, 4, 0xFFFF0006);
  EXPECT_EQ(f.pci.Read(kEhci, EhciController::CommandReg, 4), 0x00000006u);
  EXPECT_EQ(f.pci.Read(kEhci, EhciController::CommandReg, 2), 0x0006u);
}

TEST(EhciRegisters, DecodeOnlyWithMemoryEnableAndARealBase) {
  struct Case {
    uint16_t command;
    uint32_t base;
    bool decodes;
  };
  const Case kCases[] = {
      {0x0002, kBar, true},  {0x0006, kBar, true},        {0x0000, kBar, false},
      {0x0004, kBar, false}, {0x0002, 0x00000000, false}, {0x0002, 0xFFFFFFFF, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.base);
    Fixture f;
    f.ehci.SetCommand(c.command);
    f.ehci.SetMemoryBase(c.base);
    const uint64_t location = uint64_t{c.base} + EhciController::HandleLocation;
    EXPECT_EQ(f.Mem32(location) == kHandle, c.decodes);
    EXPECT_FALSE(f.ehci.Decodes(sim::Space::Memory, kBar + EhciController::RegisterSpaceSize, 1));
  }
}

// The handle's address shares its bytes with the debug port's data buffer.
TEST(EhciRegisters, DataBufferOverlapsHandleLocation) {
  Fixture f;
  f.Mem8(kControl + EhciController::DataBuffer, 0x41);
  EXPECT_EQ(f.Mem32(kBar + EhciController::HandleLocation), (kHandle & 0xFFFFFF00) | 0x41);
}

struct AnswerCase {
  const char* name;
  UsbAnswer answer;
  uint32_t control; // after the go write
  uint8_t receivedPid;
  std::string accepted;
};

const AnswerCase kAnswerCases[] = {
    {"Ack", UsbAnswer::Ack, 0x50010012, 0xD2, "ab"},
    {"Nyet", UsbAnswer::Nyet, 0x50010012, 0x96, "ab"},
    {"Nak", UsbAnswer::Nak, 0x50010012, 0x5A, ""},
    {"Error", UsbAnswer::Error, 0x50010052, 0x00, ""},
    {"NeverDone", UsbAnswer::NeverDone, 0x50000032, 0x00, ""},
};

class EhciDebugPort : public testing::TestWithParam<AnswerCase> {};

TEST_P(EhciDebugPort, GoWithWriteRunsOneTransaction) {
  const AnswerCase& c = GetParam();
  Fixture f;
  f.device.SetStandingAnswer(c.answer);
  f.Mem8(kControl + EhciController::TokenPid, 0xE1);
  f.Mem8(kControl + EhciController::SendPid, 0x4B);
  f.Mem8(kControl + EhciController::DataBuffer, 'a');
  f.Mem8(kControl + EhciController::DataBuffer + 1, 'b');
  f.Mem8(kControl + EhciController::Endpoint, 1);
  f.Mem8(kControl + EhciController::DeviceAddress, 127);
  f.machine.Write(sim::Space::Memory, kControl, 4, 0x50000012);
  EXPECT_EQ(f.device.Transactions(), 0u); // length and write alone start nothing
  f.machine.Write(sim::Space::Memory, kControl, 4, 0x50000032);

  EXPECT_EQ(f.Mem32(kControl), c.control);
  EXPECT_EQ(f.machine.Read(sim::Space::Memory, kControl + EhciController::ReceivedPid, 1),
            c.receivedPid);
  EXPECT_EQ(f.device.Transactions(), 1u);
  EXPECT_EQ(sim::AcceptedBytes(f.device), c.accepted);
  if (!c.accepted.empty()) {
    EXPECT_EQ(sim::FormatPacket(f.device.Accepted()[0]), "OUT DATA1 addr 127 ep 1 len 2: 61 62");
  }

  // Writing the value back clears done; error and the other bits stay.
  f.machine.Write(sim::Space::Memory, kControl, 4, c.control);
  EXPECT_EQ(f.Mem32(kControl), c.control & ~EhciController::ControlDone);
}

INSTANTIATE_TEST_SUITE_P(Answers, EhciDebugPort, testing::ValuesIn(kAnswerCases),
                         support::CaseName{});

} // namespace
