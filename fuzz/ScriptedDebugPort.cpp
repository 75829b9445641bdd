#include "fuzz/ScriptedDebugPort.h"

namespace fuzz {

namespace {

// Byte offsets into the block. Data fills 0x08 to 0x0F, right up to the endpoint byte.
constexpr uint32_t kControl = 0x00;
constexpr uint32_t kTokenPid = 0x04;
constexpr uint32_t kSendPid = 0x05;
constexpr uint32_t kReceivedPid = 0x06;
constexpr uint32_t kData = 0x08;
constexpr uint32_t kEndpoint = 0x10;
constexpr uint32_t kAddress = 0x11;

} // namespace

ScriptedDebugPort::ScriptedDebugPort(uint64_t base, uint32_t handle)
    : region_(sim::Region(sim::Space::Memory, base, BlockSize, sim::AnyWidth).Priority(2)) {
  SetControl(Owner | Enabled | InUse);
  for (unsigned i = 0; i < 4; ++i) {
    bytes_[kData + i] = static_cast<uint8_t>(handle >> (8 * i));
  }
}

uint32_t ScriptedDebugPort::Control() const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    value |= uint32_t{bytes_[kControl + i]} << (8 * i);
  }
  return value;
}

void ScriptedDebugPort::SetControl(uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    bytes_[kControl + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The handle shares its place with the first four data bytes, so this returns whatever was last
// written there.
uint32_t ScriptedDebugPort::Handle() const {
  uint32_t value = 0;
  for (unsigned i = 0; i < 4; ++i) {
    value |= uint32_t{bytes_[kData + i]} << (8 * i);
  }
  return value;
}

uint64_t ScriptedDebugPort::Read(unsigned, uint64_t offset, unsigned width) {
  if (running_ && offset < kControl + 4) {
    PortTransaction& transaction = transactions_.back();
    const PortAnswer& answer = transaction.answer;
    if (answer.doneAfterReads != PortAnswer::NeverDone &&
        transaction.readsWhileRunning == answer.doneAfterReads) {
      running_ = false;
      bytes_[kReceivedPid] = answer.handshake;
      SetControl((Control() & ~Go) | Done | (answer.error ? Error : 0) | (answer.junk & JunkBits));
    } else {
      ++transaction.readsWhileRunning;
    }
  }
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    value |= uint64_t{bytes_[offset + i]} << (8 * i);
  }
  return value;
}

void ScriptedDebugPort::Write(unsigned, uint64_t offset, unsigned width, uint64_t value) {
  if (offset == kControl && width == 4) {
    const uint32_t written = static_cast<uint32_t>(value);
    uint32_t after = (Control() & ~Software) | (written & Software);
    after &= ~(written & Done); // done clears by writing a one
    SetControl(after);
    if ((written & Go) != 0) {
      if (running_) {
        ++goWhileRunning_;
      } else {
        Start(after);
      }
    }
    return;
  }
  for (unsigned i = 0; i < width; ++i) {
    bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void ScriptedDebugPort::Start(uint32_t control) {
  PortTransaction transaction;
  transaction.control = control;
  transaction.tokenPid = bytes_[kTokenPid];
  transaction.sendPid = bytes_[kSendPid];
  transaction.address = bytes_[kAddress];
  transaction.endpoint = bytes_[kEndpoint];
  const uint32_t length = control & Length;
  // The length field can say 15, but the block holds only eight data bytes.
  for (uint32_t i = 0; i < length && i < 8; ++i) {
    transaction.data.push_back(static_cast<char>(bytes_[kData + i]));
  }
  if (!script_.empty()) {
    transaction.answer = script_.front();
    script_.pop_front();
  }
  transactions_.push_back(transaction);
  running_ = true;
  // Clears what the previous answer left in the error and junk bits.
  SetControl((control & ~(Error | JunkBits)) | Go);
}

} // namespace fuzz
