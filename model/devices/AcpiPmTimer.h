// The ACPI power-management timer: a 24-bit counter at 3579545 Hz that runs with model time, seen
// as a 32-bit I/O read at the ACPI block's base + 8 while the LPC bridge decodes that block. The
// bridge owns the base register, so the timer asks it through a callback on every access.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "model/machine/Machine.h"

namespace sim {

class AcpiPmTimer : public Device {
public:
  static constexpr uint64_t FrequencyHz = 3579545;
  static constexpr uint32_t CounterMask = 0xFFFFFF;
  static constexpr uint16_t TimerOffset = 0x08;
  static constexpr uint16_t BaseMask = 0xFF80;
  static constexpr uint16_t DecodeEnable = 0x02;

  // acpiBase returns the low 16 bits of the LPC bridge's ACPI base register. Without a machine
  // the timer runs on the current one's time, so a board can hold it before its machine exists.
  AcpiPmTimer(const Machine& machine, std::function<uint16_t()> acpiBase);
  explicit AcpiPmTimer(std::function<uint16_t()> acpiBase);

  // Where the port is follows the bridge's base register.
  Decoding DecodingIn(Space space) const override {
    return space == Space::Io ? Decoding::Dynamic : Decoding::None;
  }
  bool Decodes(Space space, uint64_t address, unsigned width) const override;
  uint64_t Read(Space space, uint64_t address, unsigned width) override;
  void Write(Space space, uint64_t address, unsigned width, uint64_t value) override;
  const char* RegisterName(Space space, uint64_t address, unsigned width,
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
  uint64_t NowNs() const;

  const Machine* machine_;
  std::function<uint16_t()> acpiBase_;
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
