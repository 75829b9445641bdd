// The host bridge's message-bus mailbox: the one road to the SoC's sideband registers.
#pragma once

#include <stdint.h>

#include "src/Library/Base/RegisterField.h"

// Fixed in the host bridge's configuration space (bus 0, device 0, function 0 under 0xE0000000);
// they do not move with the PCI Express base setting.

// The command word: what to do, to which port, at which offset, on which bytes. Writing it runs
// the command.
struct MsgCtrl : Register<uint32_t, 0xE00000D0> {
  using Opcode = Field<31, 24>;
  using Port = Field<23, 16>;
  using OffsetLow = Field<15, 8>;
  using ByteEnables = Field<7, 4>;
};
// The value a write sends, or a read returns.
struct MsgData : Register<uint32_t, 0xE00000D4> {};
// The offset bits the command word has no room for, kept in place.
struct MsgAddrExt : Register<uint32_t, 0xE00000D8> {
  using OffsetHigh = Field<31, 8>;
};

constexpr uint64_t MsgCtrlRegister = MsgCtrl::Offset;
constexpr uint64_t MsgDataRegister = MsgData::Offset;
constexpr uint64_t MsgAddrExtRegister = MsgAddrExt::Offset;

uint8_t MsgBusReadOpcode(uint8_t Port);
uint8_t MsgBusWriteOpcode(uint8_t Port);

uint32_t MsgBusRead32(uint8_t Port, uint32_t Offset);
void MsgBusWrite32(uint8_t Port, uint32_t Offset, uint32_t Value);
