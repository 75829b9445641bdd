// Trace comments for the mailbox: each command written to MSG_CTRL, decoded to the record it
// serves (number from 1, read / write / read-back), its port and offset, and the record's field
// when the driver's own message on the serial line, or the commands so far, tell which table it
// walks.
#pragma once

#include "model/machine/Machine.h"

#include <cstdint>
#include <string>

namespace sim::tool {

class MailboxComments {
public:
  // "" for an access that is not a mailbox command; else the text to put behind "# ".
  std::string For(const Access& access);

private:
  void Heard(char byte);

  std::string serialTail_; // the last bytes written to the UART's transmit register
  uint32_t extension_ = 0;
  uint64_t commands_ = 0;
  bool candidate_[2] = {true, true}; // A0/A1, Bx: tables whose records match so far
};

} // namespace sim::tool
