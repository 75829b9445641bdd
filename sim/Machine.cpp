/*
 * Routes every access by asking the attached devices in order, charges its time, then performs it
 * and, while tracing, records it. No route is remembered, so a device whose decoding changes is
 * met correctly at the next access. Constructing a machine makes it the current one until it is
 * destroyed.
 */
#include "Machine.h"

#include <cstdio>
#include <utility>

namespace sim {

namespace {

Machine* gCurrent = nullptr;

uint64_t WidthMask(unsigned width) {
  // A shift by 64 would be undefined, so width 8 is handled apart; width 2 gives 0x10000 - 1 =
  // 0xFFFF.
  return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (width * 8)) - 1;
}

} // namespace

std::string FormatAccess(const Access& access) {
  if (access.kind == Access::Kind::Cpu) {
    return "cpu " + access.cpu;
  }
  const bool memory = access.space == Space::Memory;
  char line[80];
  std::snprintf(line, sizeof line, "%s %c%u 0x%0*llX 0x%0*llX", memory ? "mem" : "io",
                access.kind == Access::Kind::Read ? 'r' : 'w', access.width * 8, memory ? 8 : 4,
                static_cast<unsigned long long>(access.address), static_cast<int>(access.width * 2),
                static_cast<unsigned long long>(access.value & WidthMask(access.width)));
  return line;
}

// Saves the machine that was current, so nested ones must be destroyed in reverse order.
Machine::Machine() : previous_(gCurrent) {
  gCurrent = this;
}

Machine::~Machine() {
  gCurrent = previous_;
}

Machine* Machine::Current() {
  return gCurrent;
}

uint64_t Device::NowNs() const {
  return clock_ != nullptr ? clock_->NowNs() : 0;
}

void Machine::Attach(Device& device) {
  device.clock_ = this;
  devices_.push_back(&device);
}

// Where ranges overlap, the device attached first wins.
Device* Machine::Route(Space space, uint64_t address, unsigned width) const {
  for (Device* device : devices_) {
    if (device->Decodes(space, address, width)) {
      return device;
    }
  }
  return nullptr;
}

// Nothing decoding costs what the bus tried: a memory cycle or an LPC cycle that nobody claims.
void Machine::Charge(const Device* device, Space space) {
  // Accesses that no device takes are counted too.
  ++accessCount_;
  nowNs_ += AccessCostNs(device != nullptr    ? device->Kind(space)
                         : space == Space::Io ? AccessKind::Port
                                              : AccessKind::Memory);
}

// Goes to the sink or to trace_, not to both.
void Machine::Record(Access access) {
  if (sink_ != nullptr) {
    sink_->Record(access);
  } else {
    trace_.push_back(std::move(access));
  }
}

uint64_t Machine::Read(Space space, uint64_t address, unsigned width) {
  Device* device = Route(space, address, width);
  // Time advances before the device runs, so it sees a clock that includes this access.
  Charge(device, space);
  const uint64_t value =
      (device != nullptr ? device->Read(space, address, width) : ~uint64_t{0}) & WidthMask(width);
  if (tracing_) {
    Record(Access{Access::Kind::Read, space, width, address, value, {}});
  }
  return value;
}

void Machine::Write(Space space, uint64_t address, unsigned width, uint64_t value) {
  Device* device = Route(space, address, width);
  Charge(device, space);
  value &= WidthMask(width);
  // Recorded ahead of the device's own work, so the line stands even if that work throws.
  if (tracing_) {
    Record(Access{Access::Kind::Write, space, width, address, value, {}});
  }
  if (device != nullptr) {
    device->Write(space, address, width, value);
  }
}

// Costs time but leaves accessCount_ alone.
void Machine::Cpu(const char* op) {
  nowNs_ += AccessCostNs(AccessKind::CpuOp);
  if (tracing_) {
    Record(Access{Access::Kind::Cpu, Space::Memory, 0, 0, 0, op});
  }
}

std::vector<std::string> FormatTrace(const std::vector<Access>& trace) {
  std::vector<std::string> lines;
  lines.reserve(trace.size());
  for (const Access& access : trace) {
    lines.push_back(FormatAccess(access));
  }
  return lines;
}

} // namespace sim
