/*
 * Runs the message-bus mailbox: data and extension writes are only stored, and a write to the
 * control register runs a command built from all three registers. Execute decodes it, looks up the
 * port's opcode pair, moves one dword between the data register and the sideband file, and logs
 * the outcome. A driver therefore loads the data and extension before the control word. The counts
 * of reads, writes and bad commands are worked out later from that log.
 */
#include "model/devices/HostBridge.h"

#include <array>
#include <initializer_list>

namespace sim {

namespace {

constexpr unsigned OpcodeShift = 24;
constexpr unsigned PortShift = 16;
constexpr unsigned OffsetShift = 8;
constexpr uint32_t FieldMask = 0xFF;
constexpr uint32_t ByteEnableField = 0xFF; // bits 7..4 enables, 3..0 zero
constexpr uint32_t AllBytesEnabled = 0xF0;
constexpr uint32_t UnclaimedData = 0xFFFFFFFF;

constexpr bool InList(uint8_t port, std::initializer_list<uint8_t> ports) {
  for (uint8_t p : ports) {
    if (p == port) {
      return true;
    }
  }
  return false;
}

} // namespace

namespace {

// Ports in none of the lists get the last pair, so the table has an entry for every port number.
constexpr MailboxOpcodes PortOpcodes(uint8_t port) {
  if (InList(port, {0x06, 0x10, 0x12, 0x17, 0x51, 0x53})) {
    return {0x00, 0x01};
  }
  if (InList(port, {0x44, 0x54, 0x55, 0x5A})) {
    return {0x04, 0x05};
  }
  if (InList(port, {0x04, 0x05, 0x0C, 0x13, 0x15, 0x16, 0x18, 0x45, 0x46, 0x47, 0x48, 0x58, 0x59,
                    0x63, 0xA0, 0xA2, 0xA9})) {
    return {0x06, 0x07};
  }
  return {0x10, 0x11};
}

} // namespace

// Looked up on every mailbox command: a table of every port, built by the compiler.
MailboxOpcodes OpcodesForPort(uint8_t port) {
  static constexpr std::array<MailboxOpcodes, 256> table = [] {
    std::array<MailboxOpcodes, 256> opcodes{};
    // The counter is wider than a port number: a uint8_t would wrap at 255 and the loop would
    // never end.
    for (unsigned p = 0; p < opcodes.size(); ++p) {
      opcodes[p] = PortOpcodes(static_cast<uint8_t>(p));
    }
    return opcodes;
  }();
  return table[port];
}

uint32_t HostBridge::ReadDword(uint16_t reg) {
  if (IsMailbox(reg)) {
    ++mailboxAccesses_;
  }
  return Peek32(reg);
}

void HostBridge::WriteDword(uint16_t reg, uint32_t value, uint32_t) {
  Poke32(reg, value);
  if (!IsMailbox(reg)) {
    return;
  }
  ++mailboxAccesses_;
  // A narrower write runs a command too: value is the merged dword, so the bytes not written come
  // from the previous command word.
  if (reg == MsgCtrl) {
    Execute(value);
  }
}

// With control 0x060410F0 and extension 0x100, the opcode is 0x06, the port 0x04, the address
// 0x110 (0x100 | 0x10) and all bytes are enabled. That is a read, as port 0x04 answers to 0x06 and
// 0x07.
MailboxCommand DecodeMailboxCommand(uint32_t control, uint32_t addressExtension) {
  const uint8_t port = static_cast<uint8_t>((control >> PortShift) & FieldMask);
  return {static_cast<uint8_t>(control >> OpcodeShift),
          {port, addressExtension | ((control >> OffsetShift) & FieldMask)},
          (control & ByteEnableField) == AllBytesEnabled};
}

// Registers are reached through Peek32 and Poke32 here, so the command's own accesses do not add
// to mailboxAccesses_.
void HostBridge::Execute(uint32_t control) {
  const uint32_t extension = Peek32(MsgAddrExt);
  const MailboxCommand command = DecodeMailboxCommand(control, extension);
  const SidebandKey key = command.key;
  const uint8_t opcode = command.opcode;
  const MailboxOpcodes opcodes = OpcodesForPort(key.port);
  const bool enablesValid = command.allBytesEnabled;
  // Taken before the command runs, because a read or a bad command overwrites MSG_DATA.
  const uint32_t carried = Peek32(MsgData);
  bool answered = true;
  if (enablesValid && opcode == opcodes.read) {
    Poke32(MsgData, sideband_.Read(key));
  } else if (enablesValid && opcode == opcodes.write) {
    sideband_.Write(key, Peek32(MsgData));
  } else {
    RecordBadCommand();
    answered = false;
  }
  commands_.push_back({control, extension, carried, Peek32(MsgData), answered});
}

[[gnu::noinline]] void HostBridge::RecordBadCommand() {
  faults_.Note("mailbox command no sideband unit answers (opcode or byte enables)");
  Poke32(MsgData, UnclaimedData);
}

uint64_t HostBridge::Answered(bool writes) const {
  uint64_t count = 0;
  for (const MailboxCommandSeen& seen : commands_) {
    const MailboxCommand command = DecodeMailboxCommand(seen.control, seen.addressExtension);
    const MailboxOpcodes opcodes = OpcodesForPort(command.key.port);
    // The answered test is needed beside the opcode: a command with a valid opcode but partial
    // byte enables was refused and must not count.
    count += seen.answered && command.opcode == (writes ? opcodes.write : opcodes.read) ? 1 : 0;
  }
  return count;
}

std::vector<BadCommand> HostBridge::BadCommands() const {
  std::vector<BadCommand> bad;
  for (const MailboxCommandSeen& seen : commands_) {
    if (!seen.answered) {
      bad.push_back({seen.control, seen.addressExtension});
    }
  }
  return bad;
}

const char* HostBridge::ConfigRegisterName(uint16_t reg) const {
  switch (reg) {
  case MsgCtrl:
    return "MSG_CTRL";
  case MsgData:
    return "MSG_DATA";
  case MsgAddrExt:
    return "MSG_ADDR_EXT";
  default:
    return nullptr;
  }
}

} // namespace sim
