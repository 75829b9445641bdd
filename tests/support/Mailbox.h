// A stand-in for the host bridge's mailbox over a sideband register file, for tests of the
// message-bus layer and of the programming pass: odd opcodes store MSG_DATA, even ones load it.
// Bits in `stuck` keep their old value on a write, so the read-back can differ. Nothing else
// decodes, and nothing checks opcodes: the model's host bridge does that for whole boots.
#pragma once

#include "Machine.h"

#include <cstdint>
#include <map>
#include <utility>

namespace support {

class Mailbox : public sim::Device {
public:
  using Key = std::pair<uint8_t, uint32_t>; // port, offset
  static constexpr uint64_t MsgCtrl = 0xE00000D0;
  static constexpr uint64_t MsgData = 0xE00000D4;
  static constexpr uint64_t MsgAddrExt = 0xE00000D8;

  bool Decodes(sim::Space space, uint64_t address, unsigned width) const override {
    return space == sim::Space::Memory && width == 4 && address >= MsgCtrl && address <= MsgAddrExt;
  }
  uint64_t Read(sim::Space, uint64_t address, unsigned) override {
    return address == MsgData ? data_ : 0;
  }
  void Write(sim::Space, uint64_t address, unsigned, uint64_t value) override {
    const uint32_t word = static_cast<uint32_t>(value);
    if (address == MsgAddrExt) {
      ext_ = word;
    } else if (address == MsgData) {
      data_ = word;
    } else {
      const Key key{static_cast<uint8_t>(word >> 16), ext_ | ((word >> 8) & 0xFF)};
      if ((word >> 24) & 1) {
        regs[key] = (data_ & ~stuck) | (regs[key] & stuck);
      } else {
        data_ = regs[key];
      }
    }
  }

  std::map<Key, uint32_t> regs;
  uint32_t stuck = 0;

private:
  uint32_t ext_ = 0;
  uint32_t data_ = 0;
};

} // namespace support
