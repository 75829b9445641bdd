// The EHCI model: configuration space, when its register space decodes, and the debug port's
// transactions as the scripted device answers them.
#include "model/devices/EhciController.h"
#include "model/devices/EhciDebugHandle.h"
#include "model/devices/PciBus.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/machine/Machine.h"
#include "tests/support/Cases.h"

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
  sim::UsbDebugDevice device;
  EhciController ehci{device, kBar, kEhci};
  sim::EhciDebugHandle handle{kHandle, ehci};
  Fixture() {
    machine.Attach(ehci);
    machine.Attach(handle);
  }
  // Configuration space as the map decodes it, behind either window.
  uint64_t Config(uint16_t reg, unsigned width) {
    return machine.Read(sim::Space::Configuration, sim::ConfigurationAddress(kEhci) + reg, width);
  }
  void SetConfig(uint16_t reg, unsigned width, uint64_t value) {
    machine.Write(sim::Space::Configuration, sim::ConfigurationAddress(kEhci) + reg, width, value);
  }
  uint64_t Mem32(uint64_t address) { return machine.Read(sim::Space::Memory, address, 4); }
  void Mem8(uint64_t address, uint8_t value) {
    machine.Write(sim::Space::Memory, address, 1, value);
  }
};

TEST(EhciConfig, CommandAndMemoryBase) {
  Fixture f;
  // Sizing the base shows a 256-byte space; the status half of the command dword keeps zero.
  f.SetConfig(EhciController::MemoryBaseReg, 4, 0xFFFFFFFF);
  EXPECT_EQ(f.Config(EhciController::MemoryBaseReg, 4), 0xFFFFFF00u);
  f.SetConfig(EhciController::CommandReg, 4, 0xFFFF0006);
  EXPECT_EQ(f.Config(EhciController::CommandReg, 4), 0x00000006u);
  EXPECT_EQ(f.Config(EhciController::CommandReg, 2), 0x0006u);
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
    EXPECT_FALSE(
        f.machine.Decodes(sim::Space::Memory, kBar + EhciController::RegisterSpaceSize, 1));
  }
}

// The handle's address shares its bytes with the debug port's data buffer.
TEST(EhciRegisters, DataBufferOverlapsHandleLocation) {
  Fixture f;
  f.Mem8(kControl + EhciController::DataBuffer, 0x41);
  EXPECT_EQ(f.Mem32(kBar + EhciController::HandleLocation), (kHandle & 0xFFFFFF00) | 0x41);
}

// The debug-port block as a driver leaves it before go: OUT to 127/1 as DATA0, "ab".
void LoadPacket(Fixture& f, uint8_t dataPid = sim::UsbDebugDevice::PidData0) {
  f.Mem8(kControl + EhciController::TokenPid, 0xE1);
  f.Mem8(kControl + EhciController::SendPid, dataPid);
  f.Mem8(kControl + EhciController::DataBuffer, 'a');
  f.Mem8(kControl + EhciController::DataBuffer + 1, 'b');
  f.Mem8(kControl + EhciController::Endpoint, 1);
  f.Mem8(kControl + EhciController::DeviceAddress, 127);
}

constexpr uint32_t kPortOurs = 0x50000400; // owner, enabled, in use
constexpr uint32_t kLengthWrite = kPortOurs | 0x12;
constexpr uint32_t kGo = kLengthWrite | EhciController::ControlGo;

struct AnswerCase {
  const char* name;
  UsbAnswer answer;
  uint32_t control; // once the bus time is over
  uint8_t receivedPid;
  std::string accepted;
};

const AnswerCase kAnswerCases[] = {
    {"Ack", UsbAnswer::Ack, 0x50010412, 0xD2, "ab"},
    {"Nyet", UsbAnswer::Nyet, 0x50010412, 0x96, "ab"},
    {"Nak", UsbAnswer::Nak, 0x50010412, 0x5A, ""},
    // A halted endpoint: a handshake of its own, no error on the bus.
    {"Stall", UsbAnswer::Stall, 0x50010412, 0x1E, ""},
    // Error, and the exception field says transaction error.
    {"Error", UsbAnswer::Error, 0x500104D2, 0x00, ""},
    {"NeverDone", UsbAnswer::NeverDone, 0x50000432, 0x00, ""},
};

class EhciDebugPort : public testing::TestWithParam<AnswerCase> {};

// Go starts one transaction, which reads back as running (go set, done clear) until its bus
// time is over; then go clears and done and the outcome show.
TEST_P(EhciDebugPort, GoRunsOneTransactionForItsBusTime) {
  const AnswerCase& c = GetParam();
  Fixture f;
  f.device.SetStandingAnswer(c.answer);
  LoadPacket(f);
  f.machine.Write(sim::Space::Memory, kControl, 4, kLengthWrite);
  EXPECT_EQ(f.device.Transactions(), 0u); // length and write alone start nothing
  f.machine.Write(sim::Space::Memory, kControl, 4, kGo);
  const uint64_t start = f.machine.NowNs();

  EXPECT_EQ(f.Mem32(kControl), kGo);
  f.machine.Advance(EhciController::TransactionNs(2) - (f.machine.NowNs() - start) - 1 -
                    sim::MemoryAccessNs);
  EXPECT_EQ(f.Mem32(kControl), kGo) << "done a nanosecond early";
  EXPECT_EQ(f.Mem32(kControl), c.control);
  EXPECT_EQ(f.machine.Read(sim::Space::Memory, kControl + EhciController::ReceivedPid, 1),
            c.receivedPid);
  EXPECT_EQ(f.device.Transactions(), 1u);
  EXPECT_EQ(sim::AcceptedBytes(f.device), c.accepted);
  if (!c.accepted.empty()) {
    EXPECT_EQ(sim::FormatPacket(f.device.Accepted()[0]), "OUT DATA0 addr 127 ep 1 len 2: 61 62");
  }
  EXPECT_TRUE(f.ehci.Faults().empty());

  // Done stays until software writes a one to it: a zero leaves it, the value read back clears
  // it; error and the software bits stay.
  f.machine.Write(sim::Space::Memory, kControl, 4, c.control & ~EhciController::ControlDone);
  EXPECT_EQ(f.Mem32(kControl), c.control);
  f.machine.Write(sim::Space::Memory, kControl, 4, c.control);
  EXPECT_EQ(f.Mem32(kControl), c.control & ~EhciController::ControlDone);
}

INSTANTIATE_TEST_SUITE_P(Answers, EhciDebugPort, testing::ValuesIn(kAnswerCases),
                         support::CaseName{});

// A transaction's bus time grows with its data: 8 bytes take longer than none, both about 1 us.
TEST(EhciDebugPort, BusTimeFollowsTheBitsOnTheWire) {
  EXPECT_EQ(EhciController::TransactionNs(0), 950u);  // 456 bit times at 480 Mbit/s
  EXPECT_EQ(EhciController::TransactionNs(8), 1083u); // 520 bit times
}

// Software's bits read back as written; go, error, exception and done are the controller's.
TEST(EhciDebugPort, OnlySoftwareBitsAreWritable) {
  Fixture f;
  f.machine.Write(sim::Space::Memory, kControl, 4, 0xFFFFFFDF); // everything but go
  EXPECT_EQ(f.Mem32(kControl), 0x5000041Fu);
  f.machine.Write(sim::Space::Memory, kControl, 4, 0x00000000);
  EXPECT_EQ(f.Mem32(kControl), 0x00000000u);
}

struct MisuseCase {
  const char* name;
  uint32_t go; // the control value written with go
  uint64_t transactions;
  const char* fault;
};

const MisuseCase kMisuseCases[] = {
    {"OwnerClear", kGo & ~EhciController::ControlOwner, 0, "go without owner and enabled"},
    {"EnabledClear", kGo & ~EhciController::ControlEnabled, 0, "go without owner and enabled"},
    // Hardware ignores in-use; another user may take a port marked free, so it is a fault.
    {"InUseClear", kGo & ~EhciController::ControlInUse, 1, "go with in-use clear"},
    {"LengthAboveEight", (kGo & ~0xFu) | 9, 1, "go with a length above 8"},
};

class EhciDebugPortMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(EhciDebugPortMisuse, IsRecordedAsAFault) {
  const MisuseCase& c = GetParam();
  Fixture f;
  LoadPacket(f);
  f.machine.Write(sim::Space::Memory, kControl, 4, c.go);
  f.machine.Advance(1000000);

  EXPECT_EQ(f.device.Transactions(), c.transactions);
  EXPECT_EQ((f.Mem32(kControl) & EhciController::ControlDone) != 0, c.transactions != 0);
  ASSERT_EQ(f.ehci.Faults().size(), 1u);
  EXPECT_EQ(f.ehci.Faults()[0], (sim::ModelFault{c.fault, 1}));
}

INSTANTIATE_TEST_SUITE_P(Cases, EhciDebugPortMisuse, testing::ValuesIn(kMisuseCases),
                         support::CaseName{});

// A second go before done: the running transaction goes on, the second starts nothing.
TEST(EhciDebugPort, GoWhileRunningIsAFaultAndStartsNothing) {
  Fixture f;
  LoadPacket(f);
  f.machine.Write(sim::Space::Memory, kControl, 4, kGo);
  f.machine.Write(sim::Space::Memory, kControl, 4, kGo);
  f.machine.Write(sim::Space::Memory, kControl, 4, kGo);
  f.machine.Advance(EhciController::TransactionNs(2));

  EXPECT_EQ(f.Mem32(kControl), 0x50010412u);
  EXPECT_EQ(f.device.Transactions(), 1u);
  ASSERT_EQ(f.ehci.Faults().size(), 1u);
  EXPECT_EQ(f.ehci.Faults()[0], (sim::ModelFault{"go while a transaction runs", 2}));
}

// The ideal controller ends the transaction inside the write that set go.
TEST(EhciDebugPort, IdealControllerIsDoneAtOnce) {
  Fixture f;
  f.ehci.SetIdeal(true);
  LoadPacket(f);
  f.machine.Write(sim::Space::Memory, kControl, 4, kGo);
  EXPECT_EQ(f.Mem32(kControl), 0x50010412u);
  EXPECT_EQ(sim::AcceptedBytes(f.device), "ab");
}

} // namespace
