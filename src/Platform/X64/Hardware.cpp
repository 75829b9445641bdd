// The seam on a real x86-64 CPU. Every MMIO access is one volatile access of exactly its width,
// so the compiler neither merges, splits nor drops it; port I/O and the interrupt flag need
// instructions the language has no words for.
#include "src/Include/Hardware.h"

namespace {

constexpr uint64_t RflagsInterruptEnable = 1ULL << 9;

template <typename T> T MmioRead(uint64_t Address) {
  return *reinterpret_cast<volatile T*>(Address);
}

template <typename T> void MmioWrite(uint64_t Address, T Value) {
  *reinterpret_cast<volatile T*>(Address) = Value;
}

} // namespace

uint8_t HwMmioRead8(uint64_t Address) {
  return MmioRead<uint8_t>(Address);
}
uint16_t HwMmioRead16(uint64_t Address) {
  return MmioRead<uint16_t>(Address);
}
uint32_t HwMmioRead32(uint64_t Address) {
  return MmioRead<uint32_t>(Address);
}
uint64_t HwMmioRead64(uint64_t Address) {
  return MmioRead<uint64_t>(Address);
}
void HwMmioWrite8(uint64_t Address, uint8_t Value) {
  MmioWrite(Address, Value);
}
void HwMmioWrite16(uint64_t Address, uint16_t Value) {
  MmioWrite(Address, Value);
}
void HwMmioWrite32(uint64_t Address, uint32_t Value) {
  MmioWrite(Address, Value);
}
void HwMmioWrite64(uint64_t Address, uint64_t Value) {
  MmioWrite(Address, Value);
}

uint8_t HwIoRead8(uint16_t Port) {
  uint8_t Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
uint16_t HwIoRead16(uint16_t Port) {
  uint16_t Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
uint32_t HwIoRead32(uint16_t Port) {
  uint32_t Value;
  __asm__ __volatile__("inl %w1, %k0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
void HwIoWrite8(uint16_t Port, uint8_t Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}
void HwIoWrite16(uint16_t Port, uint16_t Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}
void HwIoWrite32(uint16_t Port, uint32_t Value) {
  __asm__ __volatile__("outl %k0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

bool HwInterruptsEnabled() {
  uint64_t Flags;
  __asm__ __volatile__("pushfq\n\tpopq %0" : "=r"(Flags) : : "memory");
  return (Flags & RflagsInterruptEnable) != 0;
}

void HwDisableInterrupts() {
  __asm__ __volatile__("cli" : : : "memory");
}

// Enabling only when the saved state says so keeps a caller that ran with interrupts off from
// being interrupted behind its back.
void HwRestoreInterrupts(bool Enabled) {
  if (Enabled) {
    __asm__ __volatile__("sti" : : : "memory");
  } else {
    __asm__ __volatile__("cli" : : : "memory");
  }
}

void HwCpuPause() {
  __asm__ __volatile__("pause" : : : "memory");
}

void HwCpuBreakpoint() {
  __asm__ __volatile__("int3" : : : "memory");
}
