// The host bridge's message-bus mailbox: the one road to the SoC's sideband registers.
#pragma once

#include <stdint.h>

// Fixed in the host bridge's configuration space (bus 0, device 0, function 0 under 0xE0000000);
// they do not move with the PCI Express base setting.
constexpr uint64_t MsgCtrlRegister = 0xE00000D0;
constexpr uint64_t MsgDataRegister = 0xE00000D4;
constexpr uint64_t MsgAddrExtRegister = 0xE00000D8;

uint8_t MsgBusReadOpcode(uint8_t Port);
uint8_t MsgBusWriteOpcode(uint8_t Port);

uint32_t MsgBusRead32(uint8_t Port, uint32_t Offset);
void MsgBusWrite32(uint8_t Port, uint32_t Offset, uint32_t Value);
