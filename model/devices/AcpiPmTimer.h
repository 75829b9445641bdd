// The ACPI power-management timer: a 24-bit counter at 3.579545 MHz (the PC's 14.31818 MHz
// reference over four) that runs with model time, seen as a 32-bit I/O read at the ACPI block's
// base + 8 while the LPC bridge decodes that block. The bridge owns the base register and places
// the block when it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "model/machine/Device.h"

namespace sim {

class AcpiPmTimer : public Device {
public:
  static constexpr uint64_t FrequencyHz = 3579545;
  static constexpr uint32_t CounterMask = 0xFFFFFF;
  static constexpr uint16_t TimerOffset = 0x08;

  // Not decoded until the LPC bridge places the block.
  AcpiPmTimer();
  // The block at `base` (I/O), decoded or not.
  void PlaceBlock(uint16_t base, bool decoded) { register_.Place(base + TimerOffset, decoded); }

  std::vector<Region*> Regions() override { return {&register_}; }
  uint64_t Read(unsigned region, uint64_t offset, unsigned width) override;
  void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) override;
  const char* RegisterName(unsigned region, uint64_t offset, unsigned width,
                           bool write) const override;

  // The counter from model time and its start alone, whatever the switches say.
  uint32_t CounterAt(uint64_t nowNs) const;
  // The counter's value at model time zero (power-on leaves it anywhere; masked to 24 bits).
  void SetStart(uint32_t start) { start_ = start & CounterMask; }

  // Freezes the counter at its present value (the timer-stuck fault); false lets it run again
  // from where model time has got to.
  void SetStuck(bool stuck);
  // Scripted readings, one per read, in order; once used up the last one repeats.
  void Script(std::deque<uint32_t> values);
  size_t ScriptLeft() const { return script_.size(); }
  uint64_t Reads() const { return reads_; }
  // The longest run of reads that each gave the reading before them: what a wait that takes an
  // unchanged counter for a stopped one must allow.
  uint64_t MostEqualReadings() const { return mostEqual_; }

private:
  Region register_;
  uint32_t start_ = 0;
  bool stuck_ = false;
  uint32_t stuckValue_ = 0;
  bool scripted_ = false;
  std::deque<uint32_t> script_;
  uint32_t lastScripted_ = 0;
  uint64_t reads_ = 0;
  uint32_t lastReading_ = 0;
  uint64_t equal_ = 0;
  uint64_t mostEqual_ = 0;
};

} // namespace sim
