// The model of the machine: every access of the hardware seam comes here, advances model time, is
// counted, is recorded when a trace is wanted, and goes where the address map routes it
// (model/machine/AddressMap.h). The devices attach to the machine and keep time by its clock.
#pragma once

#include "model/machine/AccessCost.h"
#include "model/machine/AddressMap.h"
#include "model/machine/Device.h"
#include "model/machine/Trace.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Machine {
public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // What each kind of access costs (the LPC figures unless set).
  void SetCosts(const AccessCosts& costs) {
    costs_ = costs;
    map_.SetCosts(costs);
  }
  const AccessCosts& Costs() const { return costs_; }

  // Devices are owned by the caller; their regions join the map, and each keeps time by this
  // machine's clock from then on.
  void Attach(Device& device);
  AddressMap& Map() { return map_; }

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
  void SetTraceSink(TraceSink* sink) { log_.SetSink(sink); }
  const std::vector<Access>& Trace() const { return log_.Held(); }
  // Handed over whole when the boot is done with it, leaving the trace empty.
  std::vector<Access> TakeTrace() { return log_.Take(); }
  void ClearTrace() { log_.Clear(); }
  // Memory and I/O accesses only; CPU operations cost time but are not accesses.
  uint64_t AccessCount() const { return accessCount_; }

  // The machine the seam talks to; one at a time.
  static Machine* Current() { return current_; }

private:
  void Charge(const AddressMap::Route& route) {
    nowNs_ += route.costNs;
    ++accessCount_;
  }
  // With the trace on: the register's name, asked before the access, and the record.
  [[gnu::noinline]] uint64_t TracedRead(AddressMap::Route route, Space space, uint64_t address,
                                        unsigned width);
  [[gnu::noinline]] void TracedWrite(AddressMap::Route route, Space space, uint64_t address,
                                     unsigned width, uint64_t value);
  static const char* NameOf(const AddressMap::Route& route, uint64_t address, unsigned width,
                            bool write);

  AccessCosts costs_;
  AddressMap map_;
  TraceLog log_;
  uint64_t nowNs_ = 0;
  bool tracing_ = false;
  bool interruptsEnabled_ = true;
  // Not beside nowNs_: the two adds of every access then stay two plain adds, which the
  // compiler would otherwise pack into a slower vector update.
  uint64_t accessCount_ = 0;
  Machine* previous_ = nullptr;
  static inline Machine* current_ = nullptr;
};

// The one road of every access: the map's route, its cost, then the device it leads to.
inline uint64_t Machine::Read(Space space, uint64_t address, unsigned width) {
  const AddressMap::Route& route = map_.Find(space, address, width);
  Charge(route);
  if (tracing_) {
    return TracedRead(route, space, address, width);
  }
  return route.device->Read(route.region, address - route.delta, width) & WidthMask(width);
}

inline void Machine::Write(Space space, uint64_t address, unsigned width, uint64_t value) {
  const AddressMap::Route& route = map_.Find(space, address, width);
  Charge(route);
  if (tracing_) {
    TracedWrite(route, space, address, width, value);
  } else {
    route.device->Write(route.region, address - route.delta, width, value & WidthMask(width));
  }
}

// Thrown by the model's breakpoint trap: the boot stops there, as under a debugger.
struct BreakpointTrap {};

} // namespace sim
