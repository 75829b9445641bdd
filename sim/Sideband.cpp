#include "Sideband.h"

namespace sim {

uint32_t SidebandRegisters::Value(SidebandKey key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void SidebandRegisters::LookUp(SidebandKey key) {
  touched_.insert(key);
  auto mask = nonSticky_.find(key);
  recent_.keep = mask == nonSticky_.end() ? 0 : mask->second;
  recent_.place = values_.lower_bound(key);
  recent_.present = recent_.place != values_.end() && recent_.place->first == key;
  recent_.key = key;
  recent_.valid = true;
}

void SidebandRegisters::Insert(uint32_t value) {
  // `place` is where the key goes, so the insert walks no tree.
  recent_.place = values_.emplace_hint(recent_.place, recent_.key, value);
  recent_.present = true;
}

} // namespace sim
