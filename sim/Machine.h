// The model of the machine: owns nothing but the routing. Devices attach to it; every access of
// the hardware seam comes here, advances model time, is counted, is recorded when a trace is
// wanted, and goes to the first device that decodes it. Nothing decoding: reads all-ones.
#pragma once

#include "AccessCost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class Space { Memory, Io };

class Machine;

class Device {
public:
  virtual ~Device() = default;
  virtual bool Decodes(Space /*space*/, uint64_t /*address*/, unsigned /*width*/) const {
    return false;
  }
  // width is in bytes (1, 2, 4 or 8); values are right-aligned.
  virtual uint64_t Read(Space space, uint64_t address, unsigned width) = 0;
  virtual void Write(Space space, uint64_t address, unsigned width, uint64_t value) = 0;
  // The datasheet name of the register an access touches ("UART.LCR"), or null. Asked just before
  // the access, so a name that hangs on device state (the divisor latch behind DLAB) is the one
  // the access met. Test output shows it; trace files keep the plain address.
  virtual const char* RegisterName(Space /*space*/, uint64_t /*address*/, unsigned /*width*/,
                                   bool /*write*/) const {
    return nullptr;
  }
  // How the bus reaches the device, which decides what an access to it costs.
  virtual AccessKind Kind(Space space) const {
    return space == Space::Io ? AccessKind::Port : AccessKind::Memory;
  }

protected:
  // Model time of the machine the device is attached to; zero before it is attached. Devices
  // that take time of their own (a UART's line, a bus transaction) measure it on this clock.
  uint64_t NowNs() const;

private:
  friend class Machine;
  const Machine* clock_ = nullptr;
};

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

class Machine {
public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Devices are owned by the caller and consulted in the order attached; each keeps time by
  // this machine's clock from then on.
  void Attach(Device& device);

  uint64_t Read(Space space, uint64_t address, unsigned width);
  void Write(Space space, uint64_t address, unsigned width, uint64_t value);
  void Cpu(const char* op);

  uint64_t NowNs() const { return nowNs_; }
  void Advance(uint64_t ns) { nowNs_ += ns; }

  bool InterruptsEnabled() const { return interruptsEnabled_; }
  void SetInterruptsEnabled(bool enabled) { interruptsEnabled_ = enabled; }

  void SetTracing(bool on) { tracing_ = on; }
  // While tracing, accesses go to `sink` (owned by the caller) instead of Trace(); none: Trace().
  void SetTraceSink(TraceSink* sink) { sink_ = sink; }
  const std::vector<Access>& Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }
  // Memory and I/O accesses only; CPU operations cost time but are not accesses.
  uint64_t AccessCount() const { return accessCount_; }

  // The machine the seam talks to; one at a time.
  static Machine* Current();

private:
  Device* Route(Space space, uint64_t address, unsigned width) const;
  const char* NameOf(const Device* device, Space space, uint64_t address, unsigned width,
                     bool write) const;
  void Charge(const Device* device, Space space);
  void Record(Access access);

  std::vector<Device*> devices_;
  std::vector<Access> trace_;
  TraceSink* sink_ = nullptr;
  bool tracing_ = false;
  bool interruptsEnabled_ = true;
  uint64_t nowNs_ = 0;
  uint64_t accessCount_ = 0;
  Machine* previous_ = nullptr;
};

// Thrown by the model's breakpoint trap: the boot stops there, as under a debugger.
struct BreakpointTrap {};

} // namespace sim
