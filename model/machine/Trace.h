// The record of what a machine's seam did, one access a line: what a trace file holds and what
// tests compare.
#pragma once

#include "model/machine/Device.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct Access {
  enum class Kind { Read, Write, Cpu };
  Kind kind;
  Space space;
  unsigned width; // bytes
  uint64_t address;
  uint64_t value;
  // For Kind::Cpu, what the seam did:
  //   HwDisableInterrupts        -> "cli"
  //   HwRestoreInterrupts(true)  -> "sti"
  //   HwRestoreInterrupts(false) -> "cli" (the flag is written back either way)
  //   HwInterruptsEnabled        -> "pushf" (the flag is read through the stack)
  //   HwCpuPause                 -> "pause"
  //   HwCpuBreakpoint            -> "int3" (then throws BreakpointTrap)
  std::string cpu;
  // The register's name, when the device that decoded the access gives one.
  const char* name = nullptr;
};

// The bits an access of `width` bytes carries.
constexpr uint64_t WidthMask(unsigned width) {
  return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (width * 8)) - 1;
}

// One trace line: "mem w32 0xE00000D8 0x00000000", "io r8 0x03FD 0x60", "cpu pause".
std::string FormatAccess(const Access& access);
// The whole trace, a line an access.
std::vector<std::string> FormatTrace(const std::vector<Access>& trace);
// The same with the register's name for its address where the model knows it, for tests that
// read like the datasheet: "io w8 UART.LCR 0x87".
std::string FormatNamedAccess(const Access& access);
std::vector<std::string> FormatNamedTrace(const std::vector<Access>& trace);

// Where a machine sends its trace when it is not held in memory: a long boot then streams its
// accesses to a file as they happen instead of holding them all to the end.
class TraceSink {
public:
  virtual ~TraceSink() = default;
  virtual void Record(const Access& access) = 0;
};

// The accesses of a traced run, in order: held, or streamed to a sink.
class TraceLog {
public:
  void SetSink(TraceSink* sink) { sink_ = sink; }
  void Record(Access access);
  const std::vector<Access>& Held() const { return held_; }
  std::vector<Access> Take() { return std::exchange(held_, {}); }
  void Clear() { held_.clear(); }

private:
  std::vector<Access> held_;
  TraceSink* sink_ = nullptr;
};

} // namespace sim
