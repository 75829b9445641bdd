#include "Sideband.h"

namespace sim {

uint32_t SidebandRegisters::Value(SidebandKey key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

uint32_t SidebandRegisters::Read(SidebandKey key) {
  touched_.insert(key);
  return Value(key);
}

void SidebandRegisters::Write(SidebandKey key, uint32_t value) {
  touched_.insert(key);
  auto mask = nonSticky_.find(key);
  const uint32_t keep = mask == nonSticky_.end() ? 0 : mask->second;
  values_[key] = (value & ~keep) | (Value(key) & keep);
}

} // namespace sim
