// What the driver asked of the message-bus mailbox, as the bus saw it: every command written to
// MSG_CTRL, whoever answers the window. The tool learns from it which records a boot programmed
// and what each read back.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct MailboxCommandSeen {
  uint32_t control;          // the command word
  uint32_t addressExtension; // MSG_ADDR_EXT when the command was written
  uint32_t carried;          // MSG_DATA when the command was written: what a write command stores
  uint32_t loaded; // MSG_DATA as the driver reads it after the command: what a read loaded
  bool answered;   // a sideband unit carried it out; false for a bad command or an absent SoC
};

using MailboxLog = std::vector<MailboxCommandSeen>;

} // namespace sim
