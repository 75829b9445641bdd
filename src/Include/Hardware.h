// The hardware seam: the CPU's own primitives and nothing more. The image links the real
// instructions (Platform/X64); the hosted build links the model of the machine (model/).
#pragma once

#include <stdint.h>

uint8_t HwMmioRead8(uint64_t Address);
uint16_t HwMmioRead16(uint64_t Address);
uint32_t HwMmioRead32(uint64_t Address);
// 64-bit accesses serve only plain memory records shared with an earlier boot phase.
uint64_t HwMmioRead64(uint64_t Address);
void HwMmioWrite8(uint64_t Address, uint8_t Value);
void HwMmioWrite16(uint64_t Address, uint16_t Value);
void HwMmioWrite32(uint64_t Address, uint32_t Value);
void HwMmioWrite64(uint64_t Address, uint64_t Value);

uint8_t HwIoRead8(uint16_t Port);
uint16_t HwIoRead16(uint16_t Port);
uint32_t HwIoRead32(uint16_t Port);
void HwIoWrite8(uint16_t Port, uint8_t Value);
void HwIoWrite16(uint16_t Port, uint16_t Value);
void HwIoWrite32(uint16_t Port, uint32_t Value);

// Interrupt flag: read it, clear it, and put back a state read earlier.
bool HwInterruptsEnabled();
void HwDisableInterrupts();
void HwRestoreInterrupts(bool Enabled);

void HwCpuPause();
void HwCpuBreakpoint();
