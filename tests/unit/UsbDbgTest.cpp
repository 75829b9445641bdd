// The debug-port output against the EHCI model and a scripted debug device.
#include "src/Library/Console/UsbDebugPort.h"
#include "src/Library/Console/UsbDebugPortRegisters.h"
#include "src/Library/Timer/AcpiTimer.h"
#include "tests/support/Cases.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/UsbDbgRig.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

using sim::UsbAnswer;
using sim::UsbDebugDevice;

// Twenty bytes, the longest text a case sends. Port::Write does not check its count against this
// length, so a longer case needs a longer string here.
const char kText[] = "0123456789ABCDEFGHIJ";

// A fresh board and a port that takes text again, as after start-up.
struct Port {
  rig::Board board;
  // The board is built in the initialiser list, so it is in place before the start-up calls in the
  // body run.
  explicit Port(bool ideal = false) : board(ideal) {
    PmTimerInit();
    // The driver's dead state lives outside the board, so a new board alone does not clear it.
    // Without this call, a case that follows a time-out would find its text dropped.
    UsbDbgInit();
  }
  uint64_t Write(size_t bytes) {
    return UsbDbgWrite(reinterpret_cast<const uint8_t*>(kText), bytes);
  }
  // The device's address and endpoint in the port, as a write sets them before its packets.
  void AddressDevice() {
    // The two bytes share one register, endpoint lowest: address 127 and endpoint 1 give 0x7F01.
    // SetRegister32 takes an offset from the controller's base, hence the block address less the
    // base address.
    board.ehci.SetRegister32(rig::kBlock - rig::kBar + sim::EhciController::Endpoint,
                             UsbDebugDevice::DebugAddress << 8 |
                                 sim::EhciDebugHandle::DefaultEndpoint);
  }
  // The toggle the next packet will carry, 0 for DATA0 and 1 for DATA1. It is read from the handle
  // in memory, where the driver stores it after an accepted packet.
  uint8_t Toggle() const { return board.handle.Byte(sim::EhciDebugHandle::OutToggle); }
  // Matches whole trace lines, value included, so the same register read with another value is not
  // counted.
  size_t Count(const std::string& line) const {
    const auto lines = board.Lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

// One packet of two bytes and the closing empty packet, every access in order.
TEST(UsbDbgWrite, ShortTextAccessesInOrder) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  Port port(true);
  // Tracing starts after the constructor, so accesses made by start-up stay out of the expected
  // list.
  port.board.StartTrace();

  // The result counts the two text bytes; the closing empty packet adds nothing to it.
  EXPECT_EQ(UsbDbgWrite(reinterpret_cast<const uint8_t*>("Hi"), 2), 2u);

  const std::vector<std::string> expected = {
      "cfg 00:1A.0 r32 0x10 0x90000000",
      "cfg 00:1A.0 r16 0x04 0x0002",
      "mem r32 EHCI.HANDLE_PTR 0x7E000000", // handle address
      "mem r16 HANDLE.RegBlockOffset 0x00A0",
      "mem w64 HANDLE.RegBlock 0x00000000900000A0",
      "mem r8 HANDLE.ReadyFlag 0x01",
      "mem r64 HANDLE.RegBlock 0x00000000900000A0",
      "mem w8 DBGP.ADDRESS 0x7F", // 127
      "mem r8 HANDLE.OutEndpoint 0x01",
      "mem w8 DBGP.ENDPOINT 0x01",
      // "Hi" as DATA0
      "mem r8 HANDLE.OutToggle 0x00",
      "mem r64 HANDLE.RegBlock 0x00000000900000A0",
      "mem w8 DBGP.TOKEN_PID 0xE1",
      "mem w8 DBGP.SEND_PID 0xC3",
      "mem w8 DBGP.DATA0 0x48",
      "mem w8 DBGP.DATA1 0x69",
      "mem r32 DBGP.CTRL 0x50000400", // length cleared
      "mem w32 DBGP.CTRL 0x50000400",
      "mem r32 DBGP.CTRL 0x50000400", // length set
      "mem w32 DBGP.CTRL 0x50000402",
      "mem r32 DBGP.CTRL 0x50000402", // write
      "mem w32 DBGP.CTRL 0x50000412",
      "mem r32 DBGP.CTRL 0x50000412", // go
      "mem w32 DBGP.CTRL 0x50000432",
      "mem r32 DBGP.CTRL 0x50010412",  // done
      "mem r32 DBGP.CTRL 0x50010412",  // no error
      "mem r8 DBGP.RECEIVED_PID 0xD2", // ACK
      "mem w8 HANDLE.OutToggle 0x01",
      // the empty packet as DATA1; the first write back clears done
      "mem r8 HANDLE.OutToggle 0x01",
      "mem r64 HANDLE.RegBlock 0x00000000900000A0",
      "mem w8 DBGP.TOKEN_PID 0xE1",
      "mem w8 DBGP.SEND_PID 0x4B",
      "mem r32 DBGP.CTRL 0x50010412",
      "mem w32 DBGP.CTRL 0x50010410",
      "mem r32 DBGP.CTRL 0x50000410",
      "mem w32 DBGP.CTRL 0x50000410",
      "mem r32 DBGP.CTRL 0x50000410",
      "mem w32 DBGP.CTRL 0x50000410",
      "mem r32 DBGP.CTRL 0x50000410",
      "mem w32 DBGP.CTRL 0x50000430",
      "mem r32 DBGP.CTRL 0x50010410",
      "mem r32 DBGP.CTRL 0x50010410",
      "mem r8 DBGP.RECEIVED_PID 0xD2",
      "mem w8 HANDLE.OutToggle 0x00",
      // the location gets the address back over the packet's data
      "mem w32 EHCI.HANDLE_PTR 0x7E000000",
  };
  EXPECT_EQ(port.board.Condensed(), expected);
}

struct SentPacket {
  uint8_t dataPid;
  size_t length;
};

struct SplitCase {
  const char* name;
  size_t bytes;
  // Decides the first packet's PID: 0 starts with DATA0, 1 with DATA1.
  uint8_t toggleBefore;
  std::vector<SentPacket> packets;
  // Flips once per accepted packet, the empty one included: an even number of packets leaves it as
  // it was, an odd number inverts it.
  uint8_t toggleAfter;
};

constexpr uint8_t D0 = UsbDebugDevice::PidData0;
constexpr uint8_t D1 = UsbDebugDevice::PidData1;

// A full last packet still gets an empty one after it, so 8 bytes take two packets. Twenty bytes
// from DATA1 go as 8, 8, 4 and 0, four packets, which brings the toggle back to 1.
const SplitCase kSplitCases[] = {
    {"EmptyTextIsOneEmptyPacket", 0, 0, {{D0, 0}}, 1},
    {"EightBytesThenEmpty", 8, 0, {{D0, 8}, {D1, 0}}, 0},
    {"NineBytes", 9, 0, {{D0, 8}, {D1, 1}, {D0, 0}}, 1},
    {"TwentyBytesFromData1", 20, 1, {{D1, 8}, {D0, 8}, {D1, 4}, {D0, 0}}, 1},
};

class UsbDbgSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(UsbDbgSplit, PacketsOfAtMostEightWithAlternatingToggles) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const SplitCase& c = GetParam();
  Port port;
  // Must come after start-up and before the write, which reads the toggle from the handle for its
  // first packet.
  port.board.SetToggle(c.toggleBefore);

  EXPECT_EQ(port.Write(c.bytes), c.bytes);

  const auto& accepted = port.board.device.Accepted();
  // Fatal on a mismatch, because the loop below uses the accepted count to index the expected
  // packets.
  ASSERT_EQ(accepted.size(), c.packets.size());
  std::string sent;
  for (size_t i = 0; i < accepted.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(accepted[i].address, 127);
    EXPECT_EQ(accepted[i].endpoint, sim::EhciDebugHandle::DefaultEndpoint);
    EXPECT_EQ(accepted[i].tokenPid, UsbDebugDevice::PidOut);
    EXPECT_EQ(accepted[i].dataPid, c.packets[i].dataPid);
    EXPECT_EQ(accepted[i].bytes.size(), c.packets[i].length);
    sent.append(accepted[i].bytes.begin(), accepted[i].bytes.end());
  }
  // The payloads joined in order must equal the text, which catches a byte lost, repeated or moved
  // at a packet boundary that the lengths alone would miss.
  EXPECT_EQ(sent, std::string(kText, c.bytes));
  EXPECT_EQ(port.Toggle(), c.toggleAfter);
  // The handle's address sits where packet data is written. If the write did not put it back, the
  // next one would take leftover text bytes for a pointer.
  EXPECT_EQ(port.board.ehci.Register32(sim::EhciController::HandleLocation), rig::kHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbDbgSplit, testing::ValuesIn(kSplitCases), support::CaseName{});

struct AnswerCase {
  const char* name;
  size_t bytes;
  // One answer for each transaction, retries included; when these run out the standing answer
  // applies.
  std::deque<UsbAnswer> script;
  UsbAnswer standing;
  // Packets the device took, with the closing empty one counted, so three bytes that go through
  // give 2.
  size_t accepted;
  uint64_t transactions;
  uint8_t toggleAfter;
  // Text bytes in packets that went through. A failure on the second packet of 20 bytes returns 8,
  // and so does a failed empty packet after 8 bytes.
  uint64_t returned;
  bool delayed; // the 1 us pause ran (the timer was read)
  bool dead;    // later text is dropped without an access (a time-out, not a device error)
};

// Transactions are the packets plus their retries: two errors before a good data packet and its
// empty packet make 4. Three errors on one packet end that text but leave the port alive, while
// running out of passes or done polls marks it dead.
const AnswerCase kAnswerCases[] = {
    {"NakCostsOnePassAndAPause", 3, {UsbAnswer::Nak}, UsbAnswer::Ack, 2, 3, 0, 3, true, false},
    {"NyetTakesThePacket", 3, {UsbAnswer::Nyet}, UsbAnswer::Ack, 2, 2, 0, 3, false, false},
    {"TwoErrorsThenAck",
     3,
     {UsbAnswer::Error, UsbAnswer::Error},
     UsbAnswer::Ack,
     2,
     4,
     0,
     3,
     false,
     false},
    {"ThreeErrorsDropThisTextOnly",
     3,
     {UsbAnswer::Error, UsbAnswer::Error, UsbAnswer::Error},
     UsbAnswer::Ack,
     0,
     3,
     0,
     0,
     false,
     false},
    // The first packet went out; the failed one keeps its toggle and no empty packet follows.
    {"SecondPacketFails",
     20,
     {UsbAnswer::Ack, UsbAnswer::Error, UsbAnswer::Error, UsbAnswer::Error},
     UsbAnswer::Ack,
     1,
     4,
     1,
     8,
     false,
     false},
    {"EmptyPacketFailureKeepsToggle",
     8,
     {UsbAnswer::Ack, UsbAnswer::Error, UsbAnswer::Error, UsbAnswer::Error},
     UsbAnswer::Ack,
     1,
     4,
     1,
     8,
     false,
     false},
    {"NakOnEveryPassTimesOut", 3, {}, UsbAnswer::Nak, 0, 1000000, 0, 0, true, true},
    {"NeverDoneGivesUpAtTheBound", 3, {}, UsbAnswer::NeverDone, 0, 1, 0, 0, false, true},
};

class UsbDbgAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(UsbDbgAnswers, HandshakesDecideRetriesAndFailure) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const AnswerCase& c = GetParam();
  Port port;
  port.board.device.Script(c.script);
  port.board.device.SetStandingAnswer(c.standing);

  // The script is consumed from the first data packet on, so its answers line up with this write's
  // transactions.
  EXPECT_EQ(port.Write(c.bytes), c.returned);

  EXPECT_EQ(port.board.device.Accepted().size(), c.accepted);
  EXPECT_EQ(port.board.device.Transactions(), c.transactions);
  EXPECT_EQ(port.Toggle(), c.toggleAfter);
  EXPECT_EQ(port.board.timer.Reads() > 0, c.delayed);
  // Holds for the failing cases too: the handle's address goes back whether or not the text got
  // out.
  EXPECT_EQ(port.board.ehci.Register32(sim::EhciController::HandleLocation), rig::kHandle);
  if (c.accepted > 0) {
    // The first packet carries at most eight bytes, so a 20-byte text is compared over its first 8
    // and a 3-byte text over all 3.
    EXPECT_EQ(port.board.device.Accepted()[0].bytes,
              std::vector<uint8_t>(kText, kText + std::min<size_t>(c.bytes, 8)));
  }

  // The next text: dropped at once by a dead port, sent by a live one, from the toggle the
  // device expects (nothing discarded as a repeat); start-up revives a dead one.
  port.board.device.SetStandingAnswer(UsbAnswer::Ack);
  // Comparing access counts shows that a dead port drops text without touching the hardware, which
  // the return value of 0 alone would not prove.
  const uint64_t before = port.board.machine.AccessCount();
  EXPECT_EQ(port.Write(1), c.dead ? 0u : 1u);
  EXPECT_EQ(port.board.machine.AccessCount() == before, c.dead);
  if (!c.dead) {
    // The empty packet that follows adds no bytes, so the last byte accepted is still the one just
    // written.
    EXPECT_TRUE(sim::AcceptedBytes(port.board.device).ends_with(kText[0]));
    EXPECT_TRUE(port.board.device.Discarded().empty());
  }
  UsbDbgInit();
  // Taken after start-up, so accesses made by UsbDbgInit itself cannot satisfy the check below.
  const uint64_t revived = port.board.machine.AccessCount();
  port.Write(1);
  EXPECT_GT(port.board.machine.AccessCount(), revived);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbDbgAnswers, testing::ValuesIn(kAnswerCases),
                         support::CaseName{});

struct PacketCase {
  const char* name;
  // A number of passes, not a time: each transaction uses one up, whether it ends in a NAK or an
  // error.
  uint64_t timeOut;
  std::deque<UsbAnswer> script;
  UsbAnswer standing;
  EFI_STATUS status;
  uint64_t transactions;
};

// Whichever limit is met first sets the status. Three errors within 5 passes give a device error
// after 3, but with 2 passes the time-out comes first. In the last case NAK, error, NAK and NYET
// use 4 of 5 passes and succeed.
const PacketCase kPacketCases[] = {
    {"TimeOutCountsPasses", 5, {}, UsbAnswer::Nak, EfiTimeout, 5},
    {"NoPassesIsTimeOut", 0, {}, UsbAnswer::Ack, EfiTimeout, 0},
    {"ThirdErrorBeforeTimeOut",
     5,
     {UsbAnswer::Error, UsbAnswer::Error, UsbAnswer::Error},
     UsbAnswer::Ack,
     EfiDeviceError,
     3},
    {"TimeOutBeforeThirdError",
     2,
     {UsbAnswer::Error, UsbAnswer::Error, UsbAnswer::Error},
     UsbAnswer::Ack,
     EfiTimeout,
     2},
    {"ErrorsAndNaksShareTheTimeOut",
     5,
     {UsbAnswer::Nak, UsbAnswer::Error, UsbAnswer::Nak, UsbAnswer::Nyet},
     UsbAnswer::Nak,
     EfiSuccess,
     4},
};

class UsbDbgPacketCases : public testing::TestWithParam<PacketCase> {};

TEST_P(UsbDbgPacketCases, EndsOnHandshakeRetriesOrTimeOut) {
  const PacketCase& c = GetParam();
  Port port;
  // UsbDbgPacket is called directly here and does not set the address or endpoint, which
  // UsbDbgWrite does before its packets.
  port.AddressDevice();
  port.board.device.Script(c.script);
  port.board.device.SetStandingAnswer(c.standing);

  EXPECT_EQ(UsbDbgPacket(rig::kHandle, reinterpret_cast<const uint8_t*>(kText), 1, c.timeOut,
                         UsbDebugDevice::PidOut, 0),
            c.status);
  EXPECT_EQ(port.board.device.Transactions(), c.transactions);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbDbgPacketCases, testing::ValuesIn(kPacketCases),
                         support::CaseName{});

// A transaction that never completes: the status register is read up to the bound, not for ever.
TEST(UsbDbgPacket, DoneWaitIsBounded) {
  Port port;
  port.AddressDevice();
  port.board.device.SetStandingAnswer(UsbAnswer::NeverDone);
  port.board.StartTrace();

  // With one byte to send, the control value after go is 0x50000400 plus length 0x01, write 0x10
  // and go 0x20, so 0x50000431. The reads before go still lack that bit, so counting this value
  // counts the done polls alone.
  EXPECT_EQ(UsbDbgPacket(rig::kHandle, reinterpret_cast<const uint8_t*>(kText), 1, 1000000,
                         UsbDebugDevice::PidOut, 0),
            EfiTimeout);

  // Four read-modify-writes (length clear, length, write, go), then the done polls.
  EXPECT_EQ(port.Count("mem r32 DBGP.CTRL 0x50000431"), UsbDebugPort::DoneReadBound);
  // Although 1000000 passes are allowed, a done wait that runs out ends the call at once instead
  // of starting another transaction.
  EXPECT_EQ(port.board.device.Transactions(), 1u);
}

struct ControllerCase {
  const char* name;
  // Applied after start-up and before tracing, so the write under test is the first to meet the
  // changed board.
  std::function<void(rig::Board&)> setup;
  std::vector<std::string> head; // the first accesses of the write
  bool whole;                    // ... and nothing after them
  size_t accepted;
};

// Memory decode is bit 1 of the command register: 0x0000 is written back as 0x0002, while 0x0006
// already has it and is left alone. A base of zero or all ones ends the write after its first
// configuration read.
const ControllerCase kControllerCases[] = {
    {"MemoryDecodeOffIsTurnedOn",
     [](rig::Board& b) { b.ehci.SetCommand(0x0000); },
     {"cfg 00:1A.0 r32 0x10 0x90000000", "cfg 00:1A.0 r16 0x04 0x0000",
      "cfg 00:1A.0 w32 0x04 0x00000002", "mem r32 EHCI.HANDLE_PTR 0x7E000000"},
     false,
     2},
    {"MemoryDecodeOnIsLeft",
     [](rig::Board& b) { b.ehci.SetCommand(0x0006); },
     {"cfg 00:1A.0 r32 0x10 0x90000000", "cfg 00:1A.0 r16 0x04 0x0006",
      "mem r32 EHCI.HANDLE_PTR 0x7E000000"},
     false,
     2},
    {"UnassignedBaseTouchesNothing",
     [](rig::Board& b) { b.ehci.SetMemoryBase(0x00000000); },
     {"cfg 00:1A.0 r32 0x10 0x00000000"},
     true,
     0},
    {"AllOnesBaseTouchesNothing",
     [](rig::Board& b) { b.ehci.SetMemoryBase(0xFFFFFFFF); },
     {"cfg 00:1A.0 r32 0x10 0xFFFFFFFF"},
     true,
     0},
    {"NoHandleWritesLocationBack",
     [](rig::Board& b) { b.ehci.SetRegister32(sim::EhciController::HandleLocation, 0); },
     {"cfg 00:1A.0 r32 0x10 0x90000000", "cfg 00:1A.0 r16 0x04 0x0002",
      "mem r32 EHCI.HANDLE_PTR 0x00000000", "mem w32 EHCI.HANDLE_PTR 0x00000000"},
     true,
     0},
    // RegBlock is worked out anew even when nothing is sent.
    {"NotReadyDropsText",
     [](rig::Board& b) {
       // A flag of 2 is nonzero and still counts as not ready; the cases that send text have 1
       // here.
       b.handle.SetByte(sim::EhciDebugHandle::ReadyFlag, 2);
       // A wrong value planted on purpose: the trace must show it replaced by base 0x90000000 plus
       // offset 0xA0.
       b.handle.SetField(sim::EhciDebugHandle::RegBlock, 8, 0xDEAD0000);
     },
     {"cfg 00:1A.0 r32 0x10 0x90000000", "cfg 00:1A.0 r16 0x04 0x0002",
      "mem r32 EHCI.HANDLE_PTR 0x7E000000", "mem r16 HANDLE.RegBlockOffset 0x00A0",
      "mem w64 HANDLE.RegBlock 0x00000000900000A0", "mem r8 HANDLE.ReadyFlag 0x02",
      "mem w32 EHCI.HANDLE_PTR 0x7E000000"},
     true,
     0},
};

class UsbDbgController : public testing::TestWithParam<ControllerCase> {};

TEST_P(UsbDbgController, FindsControllerAndHandleOrStops) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  const ControllerCase& c = GetParam();
  Port port;
  c.setup(port.board);
  port.board.StartTrace();

  port.Write(3);

  const std::vector<std::string> lines = port.board.Condensed();
  // Fatal if the trace is too short, since the range built below would otherwise run past its end.
  ASSERT_GE(lines.size(), c.head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.head.size()), c.head);
  if (c.whole) {
    EXPECT_EQ(lines.size(), c.head.size());
  }
  // Three bytes make one data packet and one empty packet, hence 2 where the controller and handle
  // are usable, and 0 where the write stops early.
  EXPECT_EQ(port.board.device.Accepted().size(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsbDbgController, testing::ValuesIn(kControllerCases),
                         support::CaseName{});

} // namespace
