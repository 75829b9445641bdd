/*
 * Serves the accesses that the inline Read and Write cannot answer from a remembered route: it
 * walks the attached devices to find the taker, advances the clock, records the access when
 * tracing and passes it on. A walk that meets only fixed decoders leaves its result in a slot, so
 * the same access is served inline next time. Attaching a device or switching the trace drops
 * these slots. The rest turns recorded accesses into text lines.
 */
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
  // A longer name is cut to 39 characters. The longest line, a 64-bit memory access with such a
  // name, takes 8 + 39 + 1 + 18 = 66 characters, so it fits the 96 below.
  char where[40];
  if (named && access.name != nullptr) {
    std::snprintf(where, sizeof where, "%s", access.name);
  } else {
    // The digit count is a minimum: port 0x3FD prints as 0x03FD, while a memory address above 4
    // GiB shows all its digits.
    std::snprintf(where, sizeof where, "0x%0*llX", memory ? 8 : 4,
                  static_cast<unsigned long long>(access.address));
  }
  char line[96];
  // Two digits a byte, so the value's length shows the width: a one-byte 5 prints as 0x05.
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

// A remembered route always calls a port; a device without one of its own is reached through its
// Read and Write, with the space and width its route table stands for.
template <Space S, unsigned Width> uint64_t ReadThrough(Device& device, uint64_t address) {
  return device.Read(S, address, Width);
}

template <Space S, unsigned Width>
void WriteThrough(Device& device, uint64_t address, uint64_t value) {
  device.Write(S, address, Width, value);
}

// Widths other than 1, 2 and 4 get the 8-byte pair; Resolve asks only for widths that have a
// table, so that means 8.
template <Space S> RegisterPort PortThrough(unsigned width) {
  switch (width) {
  case 1:
    return {ReadThrough<S, 1>, WriteThrough<S, 1>};
  case 2:
    return {ReadThrough<S, 2>, WriteThrough<S, 2>};
  case 4:
    return {ReadThrough<S, 4>, WriteThrough<S, 4>};
  default:
    return {ReadThrough<S, 8>, WriteThrough<S, 8>};
  }
}

// Fills each missing direction on its own, so a device may give a port for reads alone. Both
// pointers are set on return, which the inline Read and Write rely on: they call them without a
// check.
RegisterPort PortOf(Device& device, Space space, uint64_t address, unsigned width) {
  RegisterPort port = device.PortAt(space, address, width);
  const RegisterPort through =
      space == Space::Io ? PortThrough<Space::Io>(width) : PortThrough<Space::Memory>(width);
  if (port.read == nullptr) {
    port.read = through.read;
  }
  if (port.write == nullptr) {
    port.write = through.write;
  }
  return port;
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

// previous_ takes the old current machine before the body replaces it, so machines nest like a
// stack and must be destroyed in reverse order of construction.
Machine::Machine() : previous_(current_) {
  current_ = this;
}

Machine::~Machine() {
  current_ = previous_;
}

// Decoding and cost are copied here for each space, so the walk can skip a device without a
// virtual call. A later SetCosts does not reach devices already attached.
void Machine::Attach(Device& device) {
  device.clock_ = this;
  Attached attached{&device, {}, {}};
  for (const Space space : {Space::Memory, Space::Io}) {
    const auto index = static_cast<size_t>(space);
    attached.decoding[index] = device.DecodingIn(space);
    attached.costNs[index] = costs_.Of(device.Kind(space));
  }
  devices_.push_back(attached);
  // The new device may take accesses that went elsewhere.
  ForgetRoutes();
}

// Only a question: no time passes, nothing is counted or recorded, and no route is remembered.
bool Machine::Decodes(Space space, uint64_t address, unsigned width) const {
  const auto index = static_cast<size_t>(space);
  for (const Attached& attached : devices_) {
    if (attached.decoding[index] != Decoding::None &&
        attached.device->Decodes(space, address, width)) {
      return true;
    }
  }
  return false;
}

// The inline Read and Write do not look at tracing_, so a route left in a slot would keep its
// accesses out of the trace.
void Machine::SetTracing(bool on) {
  tracing_ = on;
  ForgetRoutes();
}

void Machine::ForgetRoutes() {
  for (auto& table : routes_) {
    // Slot 15, for example, gets address 16, which is looked up in slot 0.
    for (unsigned index = 0; index < RouteSlots; ++index) {
      table[index] =
          RouteSlot{index + 1, Route{}, RegisterPort{}}; // residue index + 1: never matched
    }
  }
}

// The trace keeps the pointer alone, so the name must outlive the recorded access.
const char* Machine::NameOf(const Device* device, Space space, uint64_t address, unsigned width,
                            bool write) const {
  return tracing_ && device != nullptr ? device->RegisterName(space, address, width, write)
                                       : nullptr;
}

// Nothing decoding costs what the bus tried: a memory cycle or an LPC cycle that nobody claims.
Machine::Route Machine::Resolve(Space space, uint64_t address, unsigned width) {
  const auto index = static_cast<size_t>(space);
  Route route{nullptr, costs_.Of(space == Space::Io ? AccessKind::Port : AccessKind::Memory)};
  // Stays true only if each device asked, the taker included, decodes by the access alone. A
  // dynamic device that declines now may accept the same address later, so the walk must then be
  // repeated.
  bool fixed = !tracing_;
  for (const Attached& attached : devices_) {
    const Decoding decoding = attached.decoding[index];
    if (decoding == Decoding::None) {
      continue;
    }
    fixed = fixed && decoding == Decoding::Fixed;
    if (attached.device->Decodes(space, address, width)) {
      route = Route{attached.device, attached.costNs[index]};
      break;
    }
  }
  // An access nobody takes is not remembered, because a slot's port needs a device to call.
  if (fixed && route.device != nullptr && HasTable(width)) {
    // Replaces whatever the slot held: byte ports 0x3F8 and 0x3E8 both have residue 8, so they
    // displace each other.
    SlotFor(space, address, width) =
        RouteSlot{address, route, PortOf(*route.device, space, address, width)};
  }
  return route;
}

// The sink gets a reference to this function's own copy, so it must copy what it wants to keep.
void Machine::Record(Access access) {
  if (sink_ != nullptr) {
    sink_->Record(access);
  } else {
    trace_.push_back(std::move(access));
  }
}

uint64_t Machine::RoutedRead(Space space, uint64_t address, unsigned width) {
  const Route route = Resolve(space, address, width);
  // Charged before the device is called, so its NowNs already includes this access.
  Charge(route);
  Device* device = route.device;
  // Asked before the read, which may itself change the state the name depends on.
  const char* name = NameOf(device, space, address, width, false);
  const uint64_t value =
      (device != nullptr ? device->Read(space, address, width) : ~uint64_t{0}) & WidthMask(width);
  if (tracing_) {
    Record(Access{Access::Kind::Read, space, width, address, value, {}, name});
  }
  return value;
}

void Machine::RoutedWrite(Space space, uint64_t address, unsigned width, uint64_t value) {
  const Route route = Resolve(space, address, width);
  Charge(route);
  Device* device = route.device;
  value &= WidthMask(width);
  // Recorded before the device acts, so the line and its register name show the state the write
  // met.
  if (tracing_) {
    Record(Access{Access::Kind::Write,
                  space,
                  width,
                  address,
                  value,
                  {},
                  NameOf(device, space, address, width, true)});
  }
  if (device != nullptr) {
    device->Write(space, address, width, value);
  }
}

// Adds time without touching accessCount_. The zero space, width and address in the record are
// fillers that FormatLine does not print.
void Machine::Cpu(const char* op) {
  nowNs_ += costs_.cpuOpNs;
  if (tracing_) {
    Record(Access{Access::Kind::Cpu, Space::Memory, 0, 0, 0, op});
  }
}

} // namespace sim
