// The LPC bridge's ACPI base register and the power-management timer it places in I/O space.
#pragma once

#include <stdint.h>

#include "src/Include/BuildSettings.h"
#include "src/Library/Base/PciDevices.h"

namespace AcpiTimer {

// Reached through the memory-mapped configuration space.
using AcpiBase = LpcBridgeRegisters::AcpiBase;
constexpr uint64_t AcpiBaseAddress = PciExpressAddress(LpcBridge, AcpiBase::Offset);

// Timer counter, in the ACPI I/O block.
constexpr uint16_t TimerPortOffset = 0x08;
constexpr uint16_t TimerPort = Settings::AcpiIoBase + TimerPortOffset;

constexpr uint32_t TimerFrequencyHz = 3579545;
constexpr uint32_t MicroSecondsPerSecond = 1000000;
constexpr uint32_t CounterMask = 0xFFFFFF;

// A pass never aims more than 2^22 ticks ahead, so bit 23 of (target - value) turns on only
// once the counter is past the target, across the counter's wrap too.
constexpr uint32_t MaxPassTicks = 0x400000;
constexpr uint32_t PassLowMask = MaxPassTicks - 1;
constexpr uint32_t PassCountShift = 22;
constexpr uint32_t PassEndBit = 0x800000;

// Identical consecutive readings after which the counter is taken for stopped. The counter ticks
// every 279 ns and a read over LPC takes about 1 us, so a running timer changes between any two
// reads; on a faster bus (a read of 100 ns) it changes within three. 4096 equal readings (about
// 4 ms of reads over LPC, 0.4 ms on the fast bus) cannot happen on a healthy part yet end a wait
// on a dead one quickly.
constexpr uint32_t StoppedReadBound = 4096;

} // namespace AcpiTimer
