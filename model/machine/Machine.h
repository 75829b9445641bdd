// The model of the machine: owns nothing but the routing. Devices attach to it; every access of
// the hardware seam comes here, advances model time, is counted, is recorded when a trace is
// wanted, and goes to the first device that decodes it. Nothing decoding: reads all-ones.
// An access whose answer cannot change (only fixed decoders stand before the one that takes it)
// is routed once and remembered, so a boot's repeated polls do not walk the devices again.
#pragma once

#include "model/machine/AccessCost.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

enum class Space { Memory, Io };

class Machine;
class Device;

// A register a device answers by itself. The machine calls these for an access it has routed and
// remembered, instead of the device's Read and Write, so the accesses a driver repeats for every
// byte or poll skip the decode. A null one leaves its direction to Read or Write.
struct RegisterPort {
  uint64_t (*read)(Device& device, uint64_t address) = nullptr;
  void (*write)(Device& device, uint64_t address, uint64_t value) = nullptr;
};

// What a device's decoding in one space depends on. The machine asks once, when it attaches
// the device.
enum class Decoding {
  None,    // it decodes nothing in the space
  Fixed,   // the access alone (a fixed range): the answer for an access never changes
  Dynamic, // its registers too (a base register, an enable bit): asked at every access
};

class Device {
public:
  virtual ~Device() = default;
  // Unknown devices are asked every time.
  virtual Decoding DecodingIn(Space /*space*/) const { return Decoding::Dynamic; }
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
  // How the bus reaches the device, which decides what an access to it costs; asked once, when
  // the device is attached.
  virtual AccessKind Kind(Space space) const {
    return space == Space::Io ? AccessKind::Port : AccessKind::Memory;
  }
  // The register an access of fixed decoding reaches, when the device answers it by itself; asked
  // once, when the machine remembers the route. The answers must be what Read and Write give.
  virtual RegisterPort PortAt(Space /*space*/, uint64_t /*address*/, unsigned /*width*/) {
    return {};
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

class Machine {
public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // What each kind of access costs, set before any device is attached (the LPC figures unless
  // set).
  void SetCosts(const AccessCosts& costs) { costs_ = costs; }
  const AccessCosts& Costs() const { return costs_; }

  // Devices are owned by the caller and consulted in the order attached; each keeps time by
  // this machine's clock from then on.
  void Attach(Device& device);

  // Defined below, inline: every access of a boot comes through these two.
  uint64_t Read(Space space, uint64_t address, unsigned width);
  void Write(Space space, uint64_t address, unsigned width, uint64_t value);
  void Cpu(const char* op);

  // Whether a device would take the access: a bus that is not the seam (an emulated CPU's) tells
  // a device access from one nothing answers.
  bool Decodes(Space space, uint64_t address, unsigned width) const;

  uint64_t NowNs() const { return nowNs_; }
  void Advance(uint64_t ns) { nowNs_ += ns; }

  bool InterruptsEnabled() const { return interruptsEnabled_; }
  void SetInterruptsEnabled(bool enabled) { interruptsEnabled_ = enabled; }

  void SetTracing(bool on);
  // While tracing, accesses go to `sink` (owned by the caller) instead of Trace(); none: Trace().
  void SetTraceSink(TraceSink* sink) { sink_ = sink; }
  const std::vector<Access>& Trace() const { return trace_; }
  // Handed over whole when the boot is done with it, leaving the trace empty.
  std::vector<Access> TakeTrace() { return std::exchange(trace_, {}); }
  void ClearTrace() { trace_.clear(); }
  // Memory and I/O accesses only; CPU operations cost time but are not accesses.
  uint64_t AccessCount() const { return accessCount_; }

  // The machine the seam talks to; one at a time.
  static Machine* Current() { return current_; }

private:
  // Who takes an access and what its cycle costs.
  struct Route {
    Device* device = nullptr;
    uint64_t costNs = 0;
  };
  struct Attached {
    Device* device;
    Decoding decoding[2]; // by Space
    uint64_t costNs[2];
  };
  // Remembered routes, a table for each space and access width, so a slot needs only its
  // address to match. An access looks only at the slot of its address modulo RouteSlots; an
  // empty slot holds an address of another residue, which no access that looks there can have.
  struct RouteSlot {
    uint64_t address = 0;
    Route route;
    RegisterPort port;
  };
  static constexpr unsigned RouteWidths = 4; // 1, 2, 4 and 8 bytes
  static constexpr unsigned RouteSlots = 16;

  // Only the seam's widths have tables; an access of any other width always takes the walk.
  static constexpr bool HasTable(unsigned width) {
    return width == 1 || width == 2 || width == 4 || width == 8;
  }
  static unsigned TableOf(Space space, unsigned width) {
    const unsigned widthIndex = width >= 8 ? 3 : width >> 1; // 1, 2, 4, 8 -> 0, 1, 2, 3
    return widthIndex * 2 + (space == Space::Io ? 1 : 0);
  }
  RouteSlot& SlotFor(Space space, uint64_t address, unsigned width) {
    return routes_[TableOf(space, width)][address % RouteSlots];
  }
  // The device walk. It remembers the route of an access that a device takes by fixed decoding
  // alone, with only fixed decoders before it, while the trace is off: every traced access
  // takes the walk.
  Route Resolve(Space space, uint64_t address, unsigned width);
  void Charge(const Route& route) {
    nowNs_ += route.costNs;
    ++accessCount_;
  }
  void ForgetRoutes();
  [[gnu::noinline]] uint64_t RoutedRead(Space space, uint64_t address, unsigned width);
  [[gnu::noinline]] void RoutedWrite(Space space, uint64_t address, unsigned width, uint64_t value);
  const char* NameOf(const Device* device, Space space, uint64_t address, unsigned width,
                     bool write) const;
  void Record(Access access);

  AccessCosts costs_;
  std::vector<Attached> devices_;
  RouteSlot routes_[RouteWidths * 2][RouteSlots];
  std::vector<Access> trace_;
  TraceSink* sink_ = nullptr;
  uint64_t nowNs_ = 0;
  bool tracing_ = false;
  bool interruptsEnabled_ = true;
  // Not beside nowNs_: the two adds of every access then stay two plain adds, which the
  // compiler would otherwise pack into a slower vector update.
  uint64_t accessCount_ = 0;
  Machine* previous_ = nullptr;
  static inline Machine* current_ = nullptr;
};

// A remembered route with the trace off: the access is the device's alone.
inline uint64_t Machine::Read(Space space, uint64_t address, unsigned width) {
  const RouteSlot& slot = SlotFor(space, address, width);
  if (HasTable(width) && slot.address == address) {
    Charge(slot.route);
    return slot.port.read(*slot.route.device, address) & WidthMask(width);
  }
  return RoutedRead(space, address, width);
}

inline void Machine::Write(Space space, uint64_t address, unsigned width, uint64_t value) {
  const RouteSlot& slot = SlotFor(space, address, width);
  if (HasTable(width) && slot.address == address) {
    Charge(slot.route);
    slot.port.write(*slot.route.device, address, value & WidthMask(width));
    return;
  }
  RoutedWrite(space, address, width, value);
}

inline uint64_t Device::NowNs() const {
  return clock_ != nullptr ? clock_->NowNs() : 0;
}

// Thrown by the model's breakpoint trap: the boot stops there, as under a debugger.
struct BreakpointTrap {};

} // namespace sim
