// The hardware seam for the hosted build: every primitive becomes an access on the current
// machine, so the driver runs unchanged against the model.
#include "model/machine/Machine.h"
#include "src/Include/Hardware.h"

namespace {

// There is no null check: a Machine must be alive before the driver calls any primitive.
sim::Machine& M() {
  return *sim::Machine::Current();
}

// sizeof(T) is the access width in bytes, and the cast narrows the 64-bit answer to it.
template <typename T> T MemRead(uint64_t address) {
  return static_cast<T>(M().Read(sim::Space::Memory, address, sizeof(T)));
}

// T is deduced from the value, so the argument's type sets the bus width: a uint16_t makes a
// 2-byte access. Passing a wider type would change the access itself.
template <typename T> void MemWrite(uint64_t address, T value) {
  M().Write(sim::Space::Memory, address, sizeof(T), value);
}

template <typename T> T PortRead(uint16_t port) {
  return static_cast<T>(M().Read(sim::Space::Io, port, sizeof(T)));
}

template <typename T> void PortWrite(uint16_t port, T value) {
  M().Write(sim::Space::Io, port, sizeof(T), value);
}

} // namespace

uint8_t HwMmioRead8(uint64_t Address) {
  return MemRead<uint8_t>(Address);
}
uint16_t HwMmioRead16(uint64_t Address) {
  return MemRead<uint16_t>(Address);
}
uint32_t HwMmioRead32(uint64_t Address) {
  return MemRead<uint32_t>(Address);
}
uint64_t HwMmioRead64(uint64_t Address) {
  return MemRead<uint64_t>(Address);
}
void HwMmioWrite8(uint64_t Address, uint8_t Value) {
  MemWrite(Address, Value);
}
void HwMmioWrite16(uint64_t Address, uint16_t Value) {
  MemWrite(Address, Value);
}
void HwMmioWrite32(uint64_t Address, uint32_t Value) {
  MemWrite(Address, Value);
}
void HwMmioWrite64(uint64_t Address, uint64_t Value) {
  MemWrite(Address, Value);
}

uint8_t HwIoRead8(uint16_t Port) {
  return PortRead<uint8_t>(Port);
}
uint16_t HwIoRead16(uint16_t Port) {
  return PortRead<uint16_t>(Port);
}
uint32_t HwIoRead32(uint16_t Port) {
  return PortRead<uint32_t>(Port);
}
void HwIoWrite8(uint16_t Port, uint8_t Value) {
  PortWrite(Port, Value);
}
void HwIoWrite16(uint16_t Port, uint16_t Value) {
  PortWrite(Port, Value);
}
void HwIoWrite32(uint16_t Port, uint32_t Value) {
  PortWrite(Port, Value);
}

// The query costs model time and leaves a trace line, like the other CPU operations.
bool HwInterruptsEnabled() {
  M().Cpu("pushf");
  return M().InterruptsEnabled();
}

void HwDisableInterrupts() {
  M().Cpu("cli");
  M().SetInterruptsEnabled(false);
}

// Meant to take what HwInterruptsEnabled returned before the disable, so an inner section leaves
// interrupts off for the outer one.
void HwRestoreInterrupts(bool Enabled) {
  M().Cpu(Enabled ? "sti" : "cli");
  M().SetInterruptsEnabled(Enabled);
}

// Moves the clock, so a loop of pauses makes progress: 20 of them at the default 50 ns pass 1000
// ns.
void HwCpuPause() {
  M().Cpu("pause");
}

// The operation is recorded before the throw, so the trace ends with it. Control does not return
// to the caller.
void HwCpuBreakpoint() {
  M().Cpu("int3");
  throw sim::BreakpointTrap{};
}
