#include "Sideband.h"

#include <iterator>

namespace sim {

uint32_t SidebandRegisters::Value(SidebandKey key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void SidebandRegisters::LookUp(SidebandKey key) {
  // The tables run in ascending order, so a key is mostly past every one the file holds, and
  // the end is where to look first.
  touched_.emplace_hint(touched_.end(), key);
  auto mask = nonSticky_.find(key);
  recent_.keep = mask == nonSticky_.end() ? 0 : mask->second;
  const bool pastEvery = values_.empty() || std::prev(values_.end())->first < key;
  recent_.place = pastEvery ? values_.end() : values_.lower_bound(key);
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
