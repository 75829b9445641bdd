// The debug-port output against any answers of the debug device: per transaction done after any
// number of status reads or never, the error bit, any handshake PID, junk in the status bits; and
// before them a run of NAKs or errors, as a cable that fails for a while and then recovers. A few
// messages are written one after the other. Every write must:
//   - send each packet as the next chunk of its message (at most 8 bytes, the rest of the message,
//     then the closing empty packet), OUT to the debug device's address and endpoint, carrying
//     DATA0 or DATA1 as the data toggle says, the toggle flipping only on an ACK or NYET;
//   - retry a packet only after a NAK or an error, give it up after its third error or a
//     transaction that never shows done, wait no more than the bound on any transaction, and send
//     nothing more once it gave up (nothing at all after a transaction that never ended);
//   - return the bytes acknowledged, touch no memory but the port's register block and the
//     handle record's fields, and leave the record and the handle's location as they were (but
//     for the toggle, which holds the next packet's).
//
// Input: a flags byte (bit 0: the toggle the handle starts with); a byte giving 1 to 4 messages;
// a byte for the first answers (0 none, 1 NAK, 2 error) and a byte for their count; one length
// byte per message (0 to 40); then 4 bytes per transaction: status reads before done (0xFF:
// never), a flags byte (bit 0: error; bit 1: the handshake is the next byte itself, else the
// next byte picks ACK, NYET, NAK or STALL), the handshake byte, and a junk byte.
#include "fuzz/FuzzInput.h"
#include "fuzz/ScriptedDebugPort.h"

#include "model/devices/AcpiPmTimer.h"
#include "model/devices/EhciController.h"
#include "model/devices/EhciDebugHandle.h"
#include "model/devices/LpcBridge.h"
#include "model/devices/PciBus.h"
#include "model/devices/UsbDebugDevice.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"
#include "src/Library/Console/UsbDebugPort.h"
#include "src/Library/Console/UsbDebugPortRegisters.h"
#include "src/Library/Timer/AcpiTimer.h"
#include "src/Library/Timer/AcpiTimerRegisters.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace {

namespace port = UsbDebugPort;

constexpr uint32_t kBar = 0x90000000;
constexpr uint32_t kHandle = 0x7E000000;
constexpr uint32_t kBlock = kBar + sim::EhciController::DebugPortOffset;
constexpr uint8_t kPidNak = 0x5A;
constexpr uint8_t kPidStall = 0x1E;
constexpr unsigned kMaxMessages = 4;
constexpr unsigned kMaxMessageBytes = 40;

// Bytes that differ along the message, so a chunk from the wrong place shows.
const std::string kText = "Korrin: 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJ\r\n";

struct Rig {
  sim::Machine machine;
  sim::PciConfigPorts cf8;
  sim::LpcBridge lpc{0x0E};
  sim::AcpiPmTimer timer;
  sim::UsbDebugDevice device;
  sim::EhciController ehci{device, kBar, {0, 26, 0}};
  sim::EhciDebugHandle handle{kHandle, ehci};
  fuzz::ScriptedDebugPort block{kBlock, kHandle};

  explicit Rig(uint8_t toggle) {
    ehci.SetIdeal(true);
    lpc.Poke32(sim::LpcBridge::AcpiBase, Settings::AcpiIoBase | sim::LpcBridge::AcpiDecodeEnable);
    lpc.DecodeAcpiBlockTo(timer);
    handle.SetByte(sim::EhciDebugHandle::OutToggle, toggle);
    // The block stands in front of the controller's, which it replaces.
    machine.Attach(block);
    machine.Attach(cf8);
    machine.Attach(lpc);
    machine.Attach(timer);
    machine.Attach(ehci);
    machine.Attach(handle);
  }

  std::array<uint8_t, sim::EhciDebugHandle::RecordSize> Record() const {
    std::array<uint8_t, sim::EhciDebugHandle::RecordSize> bytes{};
    for (uint32_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = handle.Byte(i);
    }
    bytes[sim::EhciDebugHandle::OutToggle] = 0;
    return bytes;
  }
};

[[noreturn]] void Fail(const char* what, size_t message, size_t transaction) {
  std::fprintf(stderr, "debug port: %s (message %zu, transaction %zu)\n", what, message,
               transaction);
  std::abort();
}

fuzz::PortAnswer ReadAnswer(fuzz::FuzzInput& in) {
  static constexpr uint8_t kHandshakes[] = {port::PidAck, port::PidNyet, kPidNak, kPidStall};
  fuzz::PortAnswer answer;
  const uint8_t reads = in.Byte();
  answer.doneAfterReads = reads == 0xFF ? fuzz::PortAnswer::NeverDone : reads;
  const uint8_t flags = in.Byte();
  const uint8_t handshake = in.Byte();
  answer.error = (flags & 1) != 0;
  answer.handshake = (flags & 2) != 0 ? handshake : kHandshakes[handshake % 4];
  answer.junk = in.Byte() * 0x01020408u; // spread over the status word
  return answer;
}

// Every access of a write, checked as it happens: the port's block at the widths the driver
// uses, the handle's fields, configuration space through 0xCF8/0xCFC, and the PM timer between
// retries.
class AccessCheck : public sim::TraceSink {
public:
  void Start(size_t message) {
    message_ = message;
    count_ = 0;
  }
  uint64_t Count() const { return count_; }
  void Record(const sim::Access& a) override;

private:
  size_t message_ = 0;
  uint64_t count_ = 0;
};

void AccessCheck::Record(const sim::Access& a) {
  ++count_;
  {
    if (a.kind == sim::Access::Kind::Cpu) {
      return;
    }
    const bool write = a.kind == sim::Access::Kind::Write;
    bool allowed = false;
    if (a.space == sim::Space::Io) {
      allowed = (a.address == 0xCF8 && a.width == 4) ||
                (a.address >= 0xCFC && a.address + a.width <= 0xD00) ||
                (a.address == AcpiTimer::TimerPort && a.width == 4 && !write);
    } else if (a.address >= kBlock && a.address < kBlock + fuzz::ScriptedDebugPort::BlockSize) {
      const uint64_t offset = a.address - kBlock;
      if (a.width == 4) {
        // Control, and the handle's location, which shares the data buffer's first bytes.
        allowed = offset == port::ControlStatus::Offset || offset == port::DataBuffer;
      } else if (offset == port::ReceivedPidReg::Offset) {
        allowed = a.width == 1 && !write;
      } else if (offset == port::TokenPidReg::Offset || offset == port::SendPidReg::Offset ||
                 (offset >= port::DataBuffer && offset < port::DataBuffer + 8) ||
                 offset == port::EndpointReg::Offset || offset == port::DeviceAddressReg::Offset) {
        allowed = a.width == 1 && write;
      }
    } else if (a.address >= kHandle && a.address < kHandle + sim::EhciDebugHandle::RecordSize) {
      const uint64_t field = a.address - kHandle;
      allowed = (field == port::HandleRegBlock::Offset && a.width == 8 &&
                 (!write || a.value == kBlock)) ||
                (field == port::HandleOutToggle::Offset && a.width == 1) ||
                (!write && ((field == port::HandleReadyFlag::Offset && a.width == 1) ||
                            (field == port::HandleRegBlockOffset::Offset && a.width == 2) ||
                            (field == port::HandleOutEndpoint::Offset && a.width == 1)));
    }
    if (!allowed) {
      std::fprintf(stderr, "debug port: access %s\n", sim::FormatAccess(a).c_str());
      Fail("an access outside the port's registers and the handle's fields", message_, count_);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  uint8_t toggle = in.Byte() & 1;
  const unsigned messages = 1 + in.Byte() % kMaxMessages;
  const uint8_t firstKind = in.Byte() % 3;
  const uint8_t firstCount = in.Byte();
  std::array<size_t, kMaxMessages> lengths{};
  for (unsigned m = 0; m < messages; ++m) {
    lengths[m] = in.Byte() % (kMaxMessageBytes + 1);
  }
  std::deque<fuzz::PortAnswer> script;
  for (unsigned i = 0; firstKind != 0 && i < firstCount; ++i) {
    fuzz::PortAnswer answer;
    answer.error = firstKind == 2;
    answer.handshake = firstKind == 1 ? kPidNak : port::PidAck;
    script.push_back(answer);
  }
  while (!in.Empty()) {
    script.push_back(ReadAnswer(in));
  }

  Rig rig(toggle);
  rig.block.Script(script);
  PmTimerInit();
  UsbDbgInit();
  AccessCheck check;
  rig.machine.SetTraceSink(&check);
  rig.machine.SetTracing(true);
  const auto record = rig.Record();
  bool dead = false;

  for (unsigned m = 0; m < messages; ++m) {
    const std::string message = kText.substr(m, lengths[m]);
    const size_t before = rig.block.Transactions().size();
    check.Start(m);
    const uint64_t returned =
        UsbDbgWrite(reinterpret_cast<const uint8_t*>(message.data()), message.size());

    const auto& transactions = rig.block.Transactions();
    if (dead) {
      if (returned != 0 || check.Count() != 0) {
        Fail("a write went on after a transaction that never ended", m, 0);
      }
      continue;
    }
    size_t sent = 0;
    bool closing = message.empty();
    bool over = false;
    unsigned errors = 0;
    uint64_t passes = 0;
    for (size_t t = before; t < transactions.size(); ++t) {
      const fuzz::PortTransaction& tx = transactions[t];
      if (over) {
        Fail("a transaction after the write was over", m, t);
      }
      const size_t length =
          closing ? 0 : std::min<size_t>(port::MaxPacketBytes, message.size() - sent);
      if (tx.tokenPid != port::PidOut || tx.address != port::DebugDeviceAddress ||
          tx.endpoint != sim::EhciDebugHandle::DefaultEndpoint ||
          (tx.control & fuzz::ScriptedDebugPort::WriteBit) == 0) {
        Fail("a packet that is not an OUT to the debug device", m, t);
      }
      if (tx.sendPid != (toggle != 0 ? port::PidData1 : port::PidData0)) {
        Fail("a packet with the wrong data toggle", m, t);
      }
      if ((tx.control & fuzz::ScriptedDebugPort::Length) != length ||
          tx.data != message.substr(sent, length)) {
        Fail("a packet that is not the next chunk of the message", m, t);
      }
      if (tx.readsWhileRunning > port::DoneReadBound) {
        Fail("waited past the bound for a transaction to end", m, t);
      }
      if (++passes > port::PacketTimeOutPasses) {
        Fail("a packet retried past its bound", m, t);
      }
      const fuzz::PortAnswer& answer = tx.answer;
      if (answer.doneAfterReads == fuzz::PortAnswer::NeverDone) {
        over = dead = true;
      } else if (answer.error) {
        over = ++errors == port::PacketErrorRetries;
      } else if (answer.handshake == port::PidAck || answer.handshake == port::PidNyet) {
        toggle ^= 1;
        errors = 0;
        passes = 0;
        if (closing) {
          over = true;
        } else {
          sent += length;
          closing = sent == message.size();
        }
      }
    }
    if (!over) {
      Fail("the write ended with its packet neither acknowledged nor given up", m, 0);
    }
    if (rig.block.Running() && !dead) {
      Fail("the write ended while a transaction ran", m, 0);
    }
    if (rig.block.GoWhileRunning() != 0) {
      Fail("go written while a transaction ran", m, 0);
    }
    if (returned != sent) {
      Fail("the write returned other than the bytes acknowledged", m, 0);
    }
    if (rig.handle.Byte(sim::EhciDebugHandle::OutToggle) != toggle) {
      Fail("the handle's toggle is not the next packet's", m, 0);
    }
    if (rig.Record() != record || rig.block.Handle() != kHandle) {
      Fail("the handle record or its location changed", m, 0);
    }
  }
  return 0;
}
