// Register access as the driver uses it: the seam's primitives, with the alignment checks the
// 16-, 32- and 64-bit accesses make, and PCI configuration through ports 0xCF8/0xCFC.
#pragma once

#include <stdint.h>

uint8_t MmioRead8(uint64_t Address);
uint16_t MmioRead16(uint64_t Address);
uint32_t MmioRead32(uint64_t Address);
// 64-bit accesses serve only plain memory records shared with an earlier boot phase.
uint64_t MmioRead64(uint64_t Address);
void MmioWrite8(uint64_t Address, uint8_t Value);
void MmioWrite16(uint64_t Address, uint16_t Value);
void MmioWrite32(uint64_t Address, uint32_t Value);
void MmioWrite64(uint64_t Address, uint64_t Value);

uint8_t IoRead8(uint16_t Port);
uint16_t IoRead16(uint16_t Port);
uint32_t IoRead32(uint16_t Port);
void IoWrite8(uint16_t Port, uint8_t Value);
void IoWrite16(uint16_t Port, uint16_t Value);
void IoWrite32(uint16_t Port, uint32_t Value);

// bus << 20 | device << 15 | function << 12 | register (register below 0x100).
constexpr uint32_t PciAddress(uint32_t Bus, uint32_t Device, uint32_t Function, uint32_t Register) {
  return ((Bus & 0xFF) << 20) | ((Device & 0x1F) << 15) | ((Function & 0x7) << 12) |
         (Register & 0xFFF);
}

// Each runs with interrupts off and leaves port 0xCF8 as it found it.
uint16_t PciPortRead16(uint32_t Address);
uint32_t PciPortRead32(uint32_t Address);
void PciPortWrite32(uint32_t Address, uint32_t Value);
