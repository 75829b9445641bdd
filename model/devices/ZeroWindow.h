// A memory range that something claims but that holds nothing: reads zero, drops writes. The
// q35 board has one where the default board has its configuration window, and it costs what
// that window's accesses cost.
#pragma once

#include "model/machine/Machine.h"

#include <cstdint>

namespace sim {

class ZeroWindow : public Device {
public:
  ZeroWindow(uint64_t base, uint64_t size) : base_(base), size_(size) {}
  Decoding DecodingIn(Space space) const override {
    return space == Space::Memory ? Decoding::Fixed : Decoding::None;
  }
  bool Decodes(Space space, uint64_t address, unsigned) const override {
    return space == Space::Memory && address >= base_ && address - base_ < size_;
  }
  uint64_t Read(Space, uint64_t, unsigned) override { return 0; }
  void Write(Space, uint64_t, unsigned, uint64_t) override {}
  AccessKind Kind(Space) const override { return AccessKind::Configuration; }

private:
  uint64_t base_;
  uint64_t size_;
};

} // namespace sim
