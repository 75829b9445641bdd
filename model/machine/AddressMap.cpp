#include "model/machine/AddressMap.h"

#include <algorithm>

namespace sim {

namespace {

// Windows lead into configuration space and no further; the bound only stops a loop of windows.
constexpr unsigned MostWindows = 4;

} // namespace

void Region::Place(uint64_t base, bool enabled) {
  const uint64_t from = base_;
  const bool wasEnabled = enabled_;
  base_ = base;
  enabled_ = enabled;
  if (map_ != nullptr && (from != base || wasEnabled != enabled)) {
    map_->Changed(*this, from, wasEnabled);
  }
}

void Region::Retarget(uint64_t target) {
  if (windowInto_.target == target) {
    return;
  }
  windowInto_.target = target;
  if (map_ != nullptr) {
    map_->Changed(*this, base_, enabled_);
  }
}

AddressMap::AddressMap() {
  ForgetAll();
}

void AddressMap::SetCosts(const AccessCosts& costs) {
  costs_ = costs;
  ForgetAll();
}

void AddressMap::Add(Device& device) {
  const std::vector<Region*> regions = device.Regions();
  for (unsigned index = 0; index < regions.size(); ++index) {
    Region& region = *regions[index];
    region.map_ = this;
    region.device_ = &device;
    region.index_ = index;
    region.order_ = attached_++;
    std::vector<Region*>& list = regions_[static_cast<unsigned>(region.space_)];
    const auto before = [](const Region* a, const Region* b) {
      return a->priority_ != b->priority_ ? a->priority_ > b->priority_ : a->order_ < b->order_;
    };
    list.insert(std::upper_bound(list.begin(), list.end(), &region, before), &region);
    // Nothing decoded there before as it does now.
    Changed(region, region.base_, false);
  }
}

const Region* AddressMap::Claimant(Space space, uint64_t address, unsigned width) const {
  for (const Region* region : regions_[static_cast<unsigned>(space)]) {
    if (region->enabled_ && Takes(region->widths_, width) && region->Holds(address, width)) {
      return region;
    }
  }
  return nullptr;
}

AddressMap::Route AddressMap::Decode(Space space, uint64_t address, unsigned width) const {
  Route route{&unclaimed_, 0, 0,
              costs_.Of(space == Space::Io ? AccessKind::Port : AccessKind::Memory), false};
  uint64_t at = address;
  for (unsigned step = 0; step < MostWindows; ++step) {
    const Region* region = Claimant(space, at, width);
    if (region == nullptr) {
      return route;
    }
    if (!route.claimed) {
      route.claimed = true;
      route.costNs = costs_.Of(region->kind_);
    }
    const uint64_t offset = at - region->base_;
    if (!region->window_) {
      route.device = region->device_;
      route.region = region->index_;
      route.delta = address - offset;
      return route;
    }
    space = region->windowInto_.into;
    at = region->windowInto_.target + offset;
  }
  return route;
}

const AddressMap::Route& AddressMap::Miss(Space space, uint64_t address, unsigned width) {
  const Route route = Decode(space, address, width);
  if (!caching_ || !HasTable(width)) {
    uncached_ = route;
    return uncached_;
  }
  Slot& slot = SlotFor(space, address, width);
  slot = Slot{address, route};
  return slot.route;
}

void AddressMap::SetCaching(bool on) {
  caching_ = on;
  ForgetAll();
}

void AddressMap::Changed(const Region& region, uint64_t from, bool wasEnabled) {
  if (region.space_ == Space::Configuration) {
    ForgetAll();
    return;
  }
  if (wasEnabled) {
    ForgetRange(region.space_, from, region.size_);
  }
  if (region.enabled_) {
    ForgetRange(region.space_, region.base_, region.size_);
  }
}

void AddressMap::ForgetAll() {
  ForgetSpace(Space::Memory);
  ForgetSpace(Space::Io);
  ForgetSpace(Space::Configuration);
}

// Residue index + 1 in a slot of residue index: never matched.
void AddressMap::ForgetSpace(Space space) {
  for (const unsigned width : {1u, 2u, 4u, 8u}) {
    Slot* table = slots_[TableOf(space, width)];
    for (unsigned index = 0; index < Slots; ++index) {
      table[index].address = index + 1;
    }
  }
}

void AddressMap::ForgetRange(Space space, uint64_t from, uint64_t size) {
  if (size >= Slots) {
    ForgetSpace(space);
    return;
  }
  for (const unsigned width : {1u, 2u, 4u, 8u}) {
    Slot* table = slots_[TableOf(space, width)];
    for (uint64_t address = from; address - from < size; ++address) {
      const unsigned index = address % Slots;
      table[index].address = index + 1;
    }
  }
}

} // namespace sim
