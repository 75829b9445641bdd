// The LPC bridge's revision ID byte in memory-mapped configuration space and nothing else,
// counting how often it is read.
#pragma once

#include "model/machine/Machine.h"

#include <cstdint>

namespace support {

class RevisionId : public sim::Device {
public:
  static constexpr uint64_t Address = 0xE00F8008;

  explicit RevisionId(uint8_t id) : id_(id) {}
  bool Decodes(sim::Space space, uint64_t address, unsigned width) const override {
    return space == sim::Space::Memory && address == Address && width == 1;
  }
  uint64_t Read(sim::Space, uint64_t, unsigned) override {
    ++reads;
    return id_;
  }
  void Write(sim::Space, uint64_t, unsigned, uint64_t) override {}

  int reads = 0;

private:
  uint8_t id_;
};

} // namespace support
