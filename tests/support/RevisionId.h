// The LPC bridge's revision ID byte in memory-mapped configuration space and nothing else,
// counting how often it is read.
#pragma once

#include "model/machine/Machine.h"

#include <cstdint>
#include <vector>

namespace support {

class RevisionId : public sim::Device {
public:
  static constexpr uint64_t Address = 0xE00F8008;

  explicit RevisionId(uint8_t id) : id_(id) {}
  std::vector<sim::Region*> Regions() override { return {&byte_}; }
  uint64_t Read(unsigned, uint64_t, unsigned) override {
    ++reads;
    return id_;
  }
  void Write(unsigned, uint64_t, unsigned, uint64_t) override {}

  int reads = 0;

private:
  sim::Region byte_{sim::Space::Memory, Address, 1, sim::WidthsOf({1})};
  uint8_t id_;
};

} // namespace support
