/*
 * Does the searching for the register file: LookUp finds a key's slot and non-sticky mask once and
 * leaves them in recent_, from which Read, Write and Insert then work.
 */
#include "model/devices/Sideband.h"

namespace sim {

uint32_t SidebandRegisters::Value(SidebandKey key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void SidebandRegisters::LookUp(SidebandKey key) {
  touched_.insert(key);
  auto mask = nonSticky_.find(key);
  recent_.keep = mask == nonSticky_.end() ? 0 : mask->second;
  // For an absent key this is its insertion point, which Insert relies on.
  const auto place = values_.lower_bound(key);
  recent_.present = place != values_.end() && place->first == key;
  recent_.place = static_cast<size_t>(place - values_.begin());
  recent_.key = key;
  recent_.valid = true;
}

void SidebandRegisters::Insert(uint32_t value) {
  // `place` is where the key goes, so the insert needs no search.
  values_.emplace_hint(values_.begin() + static_cast<std::ptrdiff_t>(recent_.place), recent_.key,
                       value);
  recent_.present = true;
}

} // namespace sim
