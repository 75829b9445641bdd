#include "model/machine/Machine.h"

#include <cstdio>
#include <utility>

namespace sim {

namespace {

// The address as trace files show it, or the register's name when `named` and the model has one.
std::string FormatLine(const Access& access, bool named) {
  if (access.kind == Access::Kind::Cpu) {
    return "cpu " + access.cpu;
  }
  const bool memory = access.space == Space::Memory;
  char where[40];
  if (named && access.name != nullptr) {
    std::snprintf(where, sizeof where, "%s", access.name);
  } else {
    std::snprintf(where, sizeof where, "0x%0*llX", memory ? 8 : 4,
                  static_cast<unsigned long long>(access.address));
  }
  char line[96];
  std::snprintf(line, sizeof line, "%s %c%u %s 0x%0*llX", memory ? "mem" : "io",
                access.kind == Access::Kind::Read ? 'r' : 'w', access.width * 8, where,
                static_cast<int>(access.width * 2),
                static_cast<unsigned long long>(access.value & WidthMask(access.width)));
  return line;
}

std::vector<std::string> FormatLines(const std::vector<Access>& trace, bool named) {
  std::vector<std::string> lines;
  lines.reserve(trace.size());
  for (const Access& access : trace) {
    lines.push_back(FormatLine(access, named));
  }
  return lines;
}

} // namespace

std::string FormatAccess(const Access& access) {
  return FormatLine(access, false);
}

std::vector<std::string> FormatTrace(const std::vector<Access>& trace) {
  return FormatLines(trace, false);
}

std::string FormatNamedAccess(const Access& access) {
  return FormatLine(access, true);
}

std::vector<std::string> FormatNamedTrace(const std::vector<Access>& trace) {
  return FormatLines(trace, true);
}

Machine::Machine() : previous_(current_) {
  current_ = this;
}

Machine::~Machine() {
  current_ = previous_;
}

void Machine::Attach(Device& device) {
  device.clock_ = &nowNs_;
  map_.Add(device);
}

bool Machine::Decodes(Space space, uint64_t address, unsigned width) const {
  return map_.Decode(space, address, width).claimed;
}

void Machine::SetTracing(bool on) {
  tracing_ = on;
}

const char* Machine::NameOf(const AddressMap::Route& route, uint64_t address, unsigned width,
                            bool write) {
  return route.device->RegisterName(route.region, address - route.delta, width, write);
}

void Machine::Record(Access access) {
  if (sink_ != nullptr) {
    sink_->Record(access);
  } else {
    trace_.push_back(std::move(access));
  }
}

uint64_t Machine::TracedRead(AddressMap::Route route, Space space, uint64_t address,
                             unsigned width) {
  const char* name = NameOf(route, address, width, false);
  const uint64_t value =
      route.device->Read(route.region, address - route.delta, width) & WidthMask(width);
  Record(Access{Access::Kind::Read, space, width, address, value, {}, name});
  return value;
}

void Machine::TracedWrite(AddressMap::Route route, Space space, uint64_t address, unsigned width,
                          uint64_t value) {
  value &= WidthMask(width);
  Record(Access{
      Access::Kind::Write, space, width, address, value, {}, NameOf(route, address, width, true)});
  route.device->Write(route.region, address - route.delta, width, value);
}

void Machine::Cpu(const char* op) {
  nowNs_ += costs_.cpuOpNs;
  if (tracing_) {
    Record(Access{Access::Kind::Cpu, Space::Memory, 0, 0, 0, op});
  }
}

} // namespace sim
