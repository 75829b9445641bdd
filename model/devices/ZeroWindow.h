// A memory range that something claims but that holds nothing: reads zero, drops writes. The
// q35 board has one where the default board has its configuration window, and it costs what
// that window's accesses cost. It still notes what the driver asked of the SoC that is not
// there: the mailbox's accesses and commands (none answered) and the reads of the LPC bridge's
// revision ID (each answered zero).
#pragma once

#include "model/devices/MailboxLog.h"
#include "model/machine/Device.h"

#include <cstdint>
#include <vector>

namespace sim {

class ZeroWindow : public Device {
public:
  ZeroWindow(uint64_t base, uint64_t size)
      : window_(Region(Space::Memory, base, size, AnyWidth).CostsAs(AccessKind::Configuration)) {}
  std::vector<Region*> Regions() override { return {&window_}; }
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;

  uint64_t MailboxAccesses() const { return mailboxAccesses_; }
  const MailboxLog& Commands() const { return commands_; }
  const std::vector<uint8_t>& RevisionAnswers() const { return revisionAnswers_; }

private:
  // The mailbox register an aligned dword access at `offset` reaches, or 0.
  static uint16_t MailboxRegister(uint64_t offset, unsigned width);

  Region window_;
  uint64_t mailboxAccesses_ = 0;
  uint32_t addressExtension_ = 0;
  uint32_t data_ = 0;
  MailboxLog commands_;
  std::vector<uint8_t> revisionAnswers_;
};

} // namespace sim
