// A memory range that something claims but that holds nothing: reads zero, drops writes. The
// q35 board has one where the default board has its configuration window, and it costs what
// that window's accesses cost. It still notes what the driver asked of the SoC that is not
// there: the mailbox's accesses and commands (none answered) and the reads of the LPC bridge's
// revision ID (each answered zero).
#pragma once

#include "model/devices/MailboxLog.h"
#include "model/machine/Machine.h"

#include <cstdint>
#include <vector>

namespace sim {

class ZeroWindow : public Device {
public:
  ZeroWindow(uint64_t base, uint64_t size) : base_(base), size_(size) {}
  Decoding DecodingIn(Space space) const override {
    return space == Space::Memory ? Decoding::Fixed : Decoding::None;
  }
  bool Decodes(Space space, uint64_t address, unsigned) const override {
    return space == Space::Memory && address >= base_ && address - base_ < size_;
  }
  uint64_t Read(Space, uint64_t address, unsigned width) override;
  void Write(Space, uint64_t address, unsigned width, uint64_t value) override;
  AccessKind Kind(Space) const override { return AccessKind::Configuration; }

  uint64_t MailboxAccesses() const { return mailboxAccesses_; }
  const MailboxLog& Commands() const { return commands_; }
  const std::vector<uint8_t>& RevisionAnswers() const { return revisionAnswers_; }

private:
  // The mailbox register an aligned dword access at `offset` reaches, or 0.
  static uint16_t MailboxRegister(uint64_t offset, unsigned width);

  uint64_t base_;
  uint64_t size_;
  uint64_t mailboxAccesses_ = 0;
  uint32_t addressExtension_ = 0;
  uint32_t data_ = 0;
  MailboxLog commands_;
  std::vector<uint8_t> revisionAnswers_;
};

} // namespace sim
