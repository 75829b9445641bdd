#include "model/devices/EhciDebugHandle.h"

namespace sim {

EhciDebugHandle::EhciDebugHandle(uint32_t address, EhciController& controller)
    : record_(Space::Memory, address, RecordSize, AnyWidth), address_(address) {
  SetField(RegBlock, 8, controller.MemoryBase() + EhciController::DebugPortOffset);
  SetField(ReadyFlag, 1, 1);
  SetField(RegBlockOffset, 2, EhciController::DebugPortOffset);
  SetField(OutEndpoint, 1, DefaultEndpoint);
  SetField(OutToggle, 1, 0);
  controller.SetRegister32(EhciController::HandleLocation, address);
}

uint64_t EhciDebugHandle::Field(uint32_t offset, unsigned width) const {
  uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) {
    // Little-endian. The byte is widened first, since bytes 4 to 7 need shifts of 32 and more.
    value |= uint64_t{bytes_[offset + i]} << (i * 8);
  }
  return value;
}

void EhciDebugHandle::SetField(uint32_t offset, unsigned width, uint64_t value) {
  for (unsigned i = 0; i < width; ++i) {
    bytes_[offset + i] = static_cast<uint8_t>(value >> (i * 8));
  }
}

uint64_t EhciDebugHandle::Read(unsigned, uint64_t offset, unsigned width) {
  return Field(static_cast<uint32_t>(offset), width);
}

void EhciDebugHandle::Write(unsigned, uint64_t offset, unsigned width, uint64_t value) {
  SetField(static_cast<uint32_t>(offset), width, value);
}

const char* EhciDebugHandle::RegisterName(unsigned, uint64_t offset, unsigned, bool) const {
  switch (offset) {
  case RegBlock:
    return "HANDLE.RegBlock";
  case ReadyFlag:
    return "HANDLE.ReadyFlag";
  case RegBlockOffset:
    return "HANDLE.RegBlockOffset";
  case OutEndpoint:
    return "HANDLE.OutEndpoint";
  case OutToggle:
    return "HANDLE.OutToggle";
  default:
    return nullptr;
  }
}

} // namespace sim
