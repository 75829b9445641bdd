#include "model/devices/ZeroWindow.h"

#include "model/devices/HostBridge.h"
#include "model/devices/LpcBridge.h"

namespace sim {

namespace {

// Where the host bridge (0/0/0) and the LPC bridge (0/31/0) would sit in the window.
constexpr uint64_t LpcBridgeOffset = ConfigurationAddress(LpcBridge::Location);
constexpr uint64_t RevisionIdOffset = LpcBridgeOffset + LpcBridge::RevisionId;

} // namespace

uint16_t ZeroWindow::MailboxRegister(uint64_t offset, unsigned width) {
  const bool mailbox =
      width == 4 && (offset == HostBridge::MsgCtrl || offset == HostBridge::MsgData ||
                     offset == HostBridge::MsgAddrExt);
  return mailbox ? static_cast<uint16_t>(offset) : 0;
}

uint64_t ZeroWindow::Read(unsigned, uint64_t offset, unsigned width) {
  if (MailboxRegister(offset, width) != 0) {
    ++mailboxAccesses_;
  } else if (offset == RevisionIdOffset) {
    revisionAnswers_.push_back(0);
  }
  return 0;
}

void ZeroWindow::Write(unsigned, uint64_t offset, unsigned width, uint64_t value) {
  const uint16_t reg = MailboxRegister(offset, width);
  if (reg == 0) {
    return;
  }
  ++mailboxAccesses_;
  const auto dword = static_cast<uint32_t>(value);
  if (reg == HostBridge::MsgAddrExt) {
    addressExtension_ = dword;
  } else if (reg == HostBridge::MsgData) {
    data_ = dword;
  } else {
    // Nothing carries the command out, and MSG_DATA reads zero afterwards.
    commands_.push_back({dword, addressExtension_, data_, 0, false});
  }
}

} // namespace sim
