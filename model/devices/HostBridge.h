// The host bridge (0/0/0) and its message-bus mailbox. Writing MSG_CTRL runs the command at
// once: a read loads MSG_DATA from the sideband file, a write stores MSG_DATA there. An opcode
// that is not the port's read or write opcode, or byte enables other than all four, is a bad
// command: no sideband unit claims it, so nothing in the file changes and the command completes
// with all-ones in MSG_DATA, as an unclaimed read does on every bus of the platform (a driver's
// read-back then shows ones, not the value it wrote). It is counted, kept for the tests to see,
// and noted as a driver fault.
#pragma once

#include "model/devices/MailboxLog.h"
#include "model/devices/PciBus.h"
#include "model/devices/Sideband.h"
#include "model/machine/ModelFaults.h"

#include <cstdint>
#include <vector>

namespace sim {

struct MailboxOpcodes {
  uint8_t read;
  uint8_t write;
};
// The opcode pair each port's sideband unit answers to.
MailboxOpcodes OpcodesForPort(uint8_t port);

// A command word written to MSG_CTRL, with the offset bits MSG_ADDR_EXT held.
struct MailboxCommand {
  uint8_t opcode;
  SidebandKey key;
  bool allBytesEnabled;
};
MailboxCommand DecodeMailboxCommand(uint32_t control, uint32_t addressExtension);

struct BadCommand {
  uint32_t control;
  uint32_t addressExtension;
};

class HostBridge : public PciFunction {
public:
  static constexpr PciLocation Location{0, 0, 0};
  // The mailbox, in the bridge's configuration space.
  static constexpr uint16_t MsgCtrl = 0xD0;
  static constexpr uint16_t MsgData = 0xD4;
  static constexpr uint16_t MsgAddrExt = 0xD8;

  // Room for a whole table's commands (three a record) from the start.
  static constexpr size_t ExpectedCommands = 1024;

  explicit HostBridge(SidebandRegisters& sideband) : PciFunction(Location), sideband_(sideband) {
    commands_.reserve(ExpectedCommands);
  }

  uint64_t MailboxAccesses() const { return mailboxAccesses_; }
  // Counted from the log of commands, the one record of what the mailbox did.
  uint64_t ReadCommands() const { return Answered(false); }
  uint64_t WriteCommands() const { return Answered(true); }
  std::vector<BadCommand> BadCommands() const;
  const MailboxLog& Commands() const { return commands_; }
  const std::vector<ModelFault>& Faults() const { return faults_.List(); }
  const char* ConfigRegisterName(uint16_t reg) const override;

protected:
  uint32_t ReadDword(uint16_t reg) override;
  void WriteDword(uint16_t reg, uint32_t value, uint32_t byteMask) override;

private:
  static bool IsMailbox(uint16_t reg) { return reg >= MsgCtrl && reg <= MsgAddrExt; }
  // Out of line too: the two writes that only load MSG_ADDR_EXT and MSG_DATA then need no stack
  // frame either.
  [[gnu::noinline]] void Execute(uint32_t control);
  // Out of line, so that the good commands' path needs no stack frame.
  void RecordBadCommand();
  // Answered commands with the port's write (or read) opcode.
  uint64_t Answered(bool writes) const;

  SidebandRegisters& sideband_;
  uint64_t mailboxAccesses_ = 0;
  MailboxLog commands_;
  ModelFaults faults_;
};

} // namespace sim
