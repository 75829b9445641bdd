// The sideband units behind the message bus, as one register file keyed by (port, offset).
// Registers nobody set read zero. A register may have bits that do not stick: a write keeps
// them at their old value, which the driver's read-back then shows.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace sim {

struct SidebandKey {
  uint8_t port;
  uint32_t offset;
  auto operator<=>(const SidebandKey&) const = default;
};

class SidebandRegisters {
public:
  uint32_t Read(SidebandKey key);
  void Write(SidebandKey key, uint32_t value);

  // Presets bypass the bus: they neither count as touched nor honour the sticky mask.
  void Preset(SidebandKey key, uint32_t value) { values_[key] = value; }
  void SetNonSticky(SidebandKey key, uint32_t mask) { nonSticky_[key] = mask; }

  uint32_t Value(SidebandKey key) const;
  const std::map<SidebandKey, uint32_t>& Values() const { return values_; }
  const std::set<SidebandKey>& Touched() const { return touched_; }

private:
  std::map<SidebandKey, uint32_t> values_;
  std::map<SidebandKey, uint32_t> nonSticky_;
  std::set<SidebandKey> touched_;
};

} // namespace sim
