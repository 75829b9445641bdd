// The sideband units behind the message bus, as one register file keyed by (port, offset).
// Registers nobody set read zero. A register may have bits that do not stick: a write keeps
// them at their old value, which the driver's read-back then shows.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace sim {

struct SidebandKey {
  uint8_t port;
  uint32_t offset;
  auto operator<=>(const SidebandKey&) const = default;
};

class SidebandRegisters {
public:
  uint32_t Read(SidebandKey key) {
    Recall(key);
    return recent_.Old();
  }
  void Write(SidebandKey key, uint32_t value) {
    Recall(key);
    const uint32_t next = (value & ~recent_.keep) | (recent_.Old() & recent_.keep);
    if (recent_.present) {
      recent_.place->second = next;
    } else {
      Insert(next);
    }
  }

  // Presets bypass the bus: they neither count as touched nor honour the sticky mask.
  void Preset(SidebandKey key, uint32_t value) {
    recent_.Forget();
    values_[key] = value;
  }
  void SetNonSticky(SidebandKey key, uint32_t mask) {
    recent_.Forget();
    nonSticky_[key] = mask;
  }

  uint32_t Value(SidebandKey key) const;
  const std::map<SidebandKey, uint32_t>& Values() const { return values_; }
  const std::set<SidebandKey>& Touched() const { return touched_; }
  // Handed over whole when the boot is done with the file, which is left empty.
  std::map<SidebandKey, uint32_t> TakeValues() {
    recent_.Forget();
    return std::exchange(values_, {});
  }
  std::set<SidebandKey> TakeTouched() {
    recent_.Forget();
    return std::exchange(touched_, {});
  }

private:
  using ValueMap = std::map<SidebandKey, uint32_t>;

  // The driver reads, writes and reads back one register in a row, so the last commanded key's
  // lookups are kept. Valid while only Read and Write run: they insert (which leaves map
  // iterators alone) but never erase. Presets and sticky masks drop it, and a copy starts
  // without one, since its iterators would point into the other file.
  struct Recent {
    Recent() = default;
    Recent(const Recent&) {}
    Recent& operator=(const Recent&) {
      Forget();
      return *this;
    }
    void Forget() { valid = false; }
    bool Holds(SidebandKey other) const { return valid && key == other; }
    uint32_t Old() const { return present ? place->second : 0; }

    bool valid = false;
    bool present = false; // `place` holds the key; else it is where the key would go
    SidebandKey key{};
    ValueMap::iterator place; // values_.lower_bound(key)
    uint32_t keep = 0;        // the bits of key that do not stick
  };
  // Leaves `key`'s lookups in recent_, kept from the last command or made afresh; either way
  // the key counts as touched.
  void Recall(SidebandKey key) {
    if (!recent_.Holds(key)) {
      LookUp(key);
    }
  }
  // The two below are out of line: the mailbox's commands then keep only a short frame for the
  // usual case, a key the last command already looked up.
  [[gnu::noinline]] void LookUp(SidebandKey key);
  // The recent key, written for the first time.
  [[gnu::noinline]] void Insert(uint32_t value);

  ValueMap values_;
  std::map<SidebandKey, uint32_t> nonSticky_;
  std::set<SidebandKey> touched_;
  Recent recent_;
};

} // namespace sim
