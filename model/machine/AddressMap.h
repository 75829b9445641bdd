// The machine's address map: every region each attached device answers, by space, and the one
// decode of an access. The map alone decides who takes an access: the region that holds all its
// bytes and takes its width, the higher priority first, then the one attached first; a window
// passes the access on into the space it opens onto. What nothing claims reads all-ones at the
// access's width and drops writes, as on a real bus. An access's cost is that of the region the
// CPU's bus reached (a window's, for what lies behind it), or of its own bus when nothing claims
// it.
//
// Lookups are cached, since a boot repeats a handful of accesses (a line-status poll, the
// holding register, the mailbox) hundreds of thousands of times. The cache's invariant: a slot
// holds, for the one address it names, exactly the route Decode gives for that access now. It is
// kept by forgetting, at every change of what decodes (a device attached, a region placed,
// enabled or retargeted, the costs set), each slot whose decode the change can reach: an access
// is held only by regions its first byte lies in, so a slot outside a changed region's old and
// new ranges keeps its route; a change in configuration space, which windows reach from the
// CPU's spaces, forgets them all.
#pragma once

#include "model/machine/AccessCost.h"
#include "model/machine/Device.h"

#include <cstdint>
#include <vector>

namespace sim {

class AddressMap {
public:
  struct Route {
    Device* device;  // what nothing claims goes to the map's own unclaimed device
    unsigned region; // in the device's list
    uint64_t delta;  // the device's offset is the access's address less this
    uint64_t costNs;
    bool claimed; // a region took it, though a window may lead nowhere
  };

  AddressMap();
  AddressMap(const AddressMap&) = delete;
  AddressMap& operator=(const AddressMap&) = delete;

  void SetCosts(const AccessCosts& costs);
  // The device's regions join the map, behind every region attached before at the same priority.
  void Add(Device& device);

  // Who takes the access now: the cached route when the cache holds it, else the decode's.
  const Route& Find(Space space, uint64_t address, unsigned width) {
    if (HasTable(width)) {
      const Slot& slot = SlotFor(space, address, width);
      if (slot.address == address) {
        return slot.route;
      }
    }
    return Miss(space, address, width);
  }
  // The decode itself, without the cache.
  Route Decode(Space space, uint64_t address, unsigned width) const;

  // With the cache off every access is decoded afresh: the test that holds the cache to its
  // invariant compares a boot both ways.
  void SetCaching(bool on);

  // A region of the map was placed, enabled or retargeted; it held [from, from + size) before.
  void Changed(const Region& region, uint64_t from, bool wasEnabled);

private:
  // Left uninitialised: an empty slot is told by its address alone.
  struct Slot {
    uint64_t address;
    Route route;
  };
  // A table for each space and access width, so a slot needs only its address to match: an
  // access looks only at the slot of its address modulo Slots, and an empty slot holds an
  // address of another residue, which no access that looks there can have. With the cache off
  // every slot stays empty.
  static constexpr unsigned Slots = 32;
  static constexpr unsigned CachedWidths = 4; // 1, 2, 4 and 8 bytes

  // What nothing claims: all-ones at the access's width, writes dropped.
  class Unclaimed : public Device {
  public:
    std::vector<Region*> Regions() override { return {}; }
    uint64_t Read(unsigned, uint64_t, unsigned) override { return ~uint64_t{0}; }
    void Write(unsigned, uint64_t, unsigned, uint64_t) override {}
  };

  static constexpr bool HasTable(unsigned width) {
    return width == 1 || width == 2 || width == 4 || width == 8;
  }
  static unsigned TableOf(Space space, unsigned width) {
    const unsigned widthIndex = width >= 8 ? 3 : width >> 1; // 1, 2, 4, 8 -> 0, 1, 2, 3
    return widthIndex * SpaceCount + static_cast<unsigned>(space);
  }
  Slot& SlotFor(Space space, uint64_t address, unsigned width) {
    return slots_[TableOf(space, width)][address % Slots];
  }
  [[gnu::noinline]] const Route& Miss(Space space, uint64_t address, unsigned width);
  // The first region that takes the access in `space`, or null.
  const Region* Claimant(Space space, uint64_t address, unsigned width) const;
  void ForgetAll();
  void ForgetSpace(Space space);
  void ForgetRange(Space space, uint64_t from, uint64_t size);

  AccessCosts costs_;
  mutable Unclaimed unclaimed_;              // the route of what nothing claims
  std::vector<Region*> regions_[SpaceCount]; // each in decode order
  uint64_t attached_ = 0;
  bool caching_ = true;
  Route uncached_{}; // what Find hands out for an access the cache does not keep
  Slot slots_[CachedWidths * SpaceCount][Slots];
};

} // namespace sim
