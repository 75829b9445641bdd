#include "model/machine/Machine.h"

#include <utility>

namespace sim {

// previous_ takes the old current machine before the body replaces it, so machines nest like a
// stack and must be destroyed in reverse order of construction.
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

uint64_t Machine::TracedRead(AddressMap::Route route, Space space, uint64_t address,
                             unsigned width) {
  const char* name = NameOf(route, address, width, false);
  const uint64_t value =
      route.device->Read(route.region, address - route.delta, width) & WidthMask(width);
  log_.Record(Access{Access::Kind::Read, space, width, address, value, {}, name});
  return value;
}

void Machine::TracedWrite(AddressMap::Route route, Space space, uint64_t address, unsigned width,
                          uint64_t value) {
  value &= WidthMask(width);
  log_.Record(Access{
      Access::Kind::Write, space, width, address, value, {}, NameOf(route, address, width, true)});
  route.device->Write(route.region, address - route.delta, width, value);
}

void Machine::Cpu(const char* op) {
  nowNs_ += costs_.cpuOpNs;
  if (tracing_) {
    log_.Record(Access{Access::Kind::Cpu, Space::Memory, 0, 0, 0, op});
  }
}

} // namespace sim
