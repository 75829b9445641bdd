#include "model/devices/LpcBridge.h"

namespace sim {

namespace {

constexpr uint32_t RevisionIdMask = 0x000000FF;

} // namespace

uint32_t LpcBridge::ReadDword(uint16_t reg) {
  const uint32_t value = Peek32(reg);
  if (reg == RevisionId) {
    revisionAnswers_.push_back(static_cast<uint8_t>(value & RevisionIdMask));
  }
  return value;
}

void LpcBridge::WriteDword(uint16_t reg, uint32_t value, uint32_t) {
  if (reg == RevisionId) {
    // The revision ID is read-only; the class code bytes beside it keep what was written.
    value = (Peek32(reg) & RevisionIdMask) | (value & ~RevisionIdMask);
  }
  Poke32(reg, value);
}

void LpcBridge::DecodeAcpiBlockTo(AcpiPmTimer& timer) {
  timer_ = &timer;
  PlaceAcpiBlock();
}

void LpcBridge::Stored(uint16_t reg) {
  if ((reg & ~3u) == AcpiBase) {
    PlaceAcpiBlock();
  }
}

void LpcBridge::PlaceAcpiBlock() {
  if (timer_ != nullptr) {
    timer_->PlaceBlock(AcpiIoBase(), AcpiDecodeOn());
  }
}

const char* LpcBridge::ConfigRegisterName(uint16_t reg) const {
  switch (reg) {
  case RevisionId:
    return "LPC.RID";
  case AcpiBase:
    return "LPC.ACPI_BASE";
  default:
    return nullptr;
  }
}

} // namespace sim
