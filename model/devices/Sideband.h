// The sideband units behind the message bus, as one register file keyed by (port, offset).
// Registers nobody set read zero. A register may have bits that do not stick: a write keeps
// them at their old value, which the driver's read-back then shows.
#pragma once

#include "model/machine/FlatMap.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace sim {

struct SidebandKey {
  uint8_t port;
  uint32_t offset;
  auto operator<=>(const SidebandKey&) const = default;
};

// The file's values and the keys commands reached, in key order, as a boot hands them over.
using SidebandValues = FlatMap<SidebandKey, uint32_t>;
using SidebandKeys = FlatSet<SidebandKey>;

class SidebandRegisters {
public:
  // Room for the few dozen registers a board's pass meets, so the file does not grow step by
  // step through the boot.
  static constexpr size_t TypicalRegisters = 64;
  SidebandRegisters() {
    values_.reserve(TypicalRegisters);
    touched_.reserve(TypicalRegisters);
  }

  uint32_t Read(SidebandKey key) {
    Recall(key);
    return Old();
  }
  void Write(SidebandKey key, uint32_t value) {
    Recall(key);
    const uint32_t next = (value & ~recent_.keep) | (Old() & recent_.keep);
    if (recent_.present) {
      values_.begin()[recent_.place].second = next;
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
  const SidebandValues& Values() const { return values_; }
  const SidebandKeys& Touched() const { return touched_; }
  // Handed over whole when the boot is done with the file, which is left empty.
  SidebandValues TakeValues() {
    recent_.Forget();
    return std::exchange(values_, {});
  }
  SidebandKeys TakeTouched() {
    recent_.Forget();
    return std::exchange(touched_, {});
  }

private:
  // The driver reads, writes and reads back one register in a row, so the last commanded key's
  // lookups are kept, by position, which holds in a copy of the file too. Valid while only Read and
  // Write run: the one insert they make is at that position, of that key. Presets and sticky
  // masks, which may insert anywhere, drop it.
  struct Recent {
    void Forget() { valid = false; }
    bool Holds(SidebandKey other) const { return valid && key == other; }

    bool valid = false;
    bool present = false; // values_ holds the key at `place`; else it is where the key would go
    SidebandKey key{};
    size_t place = 0;  // of values_.lower_bound(key)
    uint32_t keep = 0; // the bits of key that do not stick
  };
  uint32_t Old() const { return recent_.present ? values_.begin()[recent_.place].second : 0; }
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

  SidebandValues values_;
  SidebandValues nonSticky_;
  SidebandKeys touched_;
  Recent recent_;
};

} // namespace sim
