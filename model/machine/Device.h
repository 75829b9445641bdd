// What a device is to the machine: the regions it answers, and the accesses that reach it there.
// A device sees only offsets into its own regions; where a region sits, which widths it takes and
// who wins an overlap are the address map's business (model/machine/AddressMap.h).
#pragma once

#include "model/machine/AccessCost.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sim {

// The CPU reaches memory and I/O ports; configuration space is reached only through the windows
// a bridge opens onto it (the memory-mapped window, the 0xCF8/0xCFC port pair), and is laid out
// as the memory-mapped window lays it: bus << 20 | device << 15 | function << 12 | register.
enum class Space : uint8_t { Memory, Io, Configuration };
constexpr unsigned SpaceCount = 3;

// The access widths a region takes, a bit for each width in bytes.
using Widths = uint16_t;
constexpr Widths WidthsOf(std::initializer_list<unsigned> widths) {
  Widths set = 0;
  for (const unsigned width : widths) {
    set = static_cast<Widths>(set | 1u << width);
  }
  return set;
}
constexpr Widths AnyWidth = WidthsOf({1, 2, 4, 8});
constexpr bool Takes(Widths widths, unsigned width) {
  return width < 16 && (widths >> width & 1) != 0;
}

class AddressMap;
class Device;
class Machine;

// A range of one space that a device answers, or a window that passes what it takes on into
// another space. The device that owns it moves it when its base or enable register changes; the
// map then decodes by the new place at once. Among regions that overlap, the higher priority
// takes an access; of equal ones, the one attached first.
class Region {
public:
  struct Window {
    Space into;
    uint64_t target; // where the region's first byte lands there
  };

  Region(Space space, uint64_t base, uint64_t size, Widths widths)
      : space_(space), base_(base), size_(size), widths_(widths), kind_(DefaultKind(space)) {}

  // How the bus reaches the region, which decides what an access to it costs (set before it is
  // attached).
  Region& CostsAs(AccessKind kind) {
    kind_ = kind;
    return *this;
  }
  Region& Priority(int priority) {
    priority_ = priority;
    return *this;
  }
  // A window: the region answers nothing itself.
  Region& Into(Space space, uint64_t target) {
    window_ = true;
    windowInto_ = Window{space, target};
    return *this;
  }

  // The device's base or enable register changed: the region decodes at `base` while `enabled`.
  void Place(uint64_t base, bool enabled);
  void MoveTo(uint64_t base) { Place(base, enabled_); }
  void Enable(bool enabled) { Place(base_, enabled); }
  // A window's latch changed: what it passes on lands at `target` from now on.
  void Retarget(uint64_t target);

  Space InSpace() const { return space_; }
  uint64_t Base() const { return base_; }
  uint64_t Size() const { return size_; }
  bool Enabled() const { return enabled_; }
  // [address, address + width) lies inside the region.
  bool Holds(uint64_t address, unsigned width) const {
    const uint64_t offset = address - base_;
    return address >= base_ && offset < size_ && width <= size_ - offset;
  }

private:
  friend class AddressMap;
  static constexpr AccessKind DefaultKind(Space space) {
    return space == Space::Io              ? AccessKind::Port
           : space == Space::Configuration ? AccessKind::Configuration
                                           : AccessKind::Memory;
  }

  Space space_;
  uint64_t base_;
  uint64_t size_;
  Widths widths_;
  AccessKind kind_;
  int priority_ = 0;
  bool enabled_ = true;
  bool window_ = false;
  Window windowInto_{Space::Memory, 0};
  // Set by the map when the device is attached.
  AddressMap* map_ = nullptr;
  Device* device_ = nullptr;
  unsigned index_ = 0; // in the device's list: what its Read and Write are told
  uint64_t order_ = 0; // attached as the map's order_-th region
};

class Device {
public:
  virtual ~Device() = default;
  // The regions the device answers, in the numbering its Read and Write get; asked once, when
  // it is attached. They stay the device's: it moves them, the map decodes by them.
  virtual std::vector<Region*> Regions() = 0;
  // An access the map routed to `region`, at `offset` from its base. width is in bytes (1, 2, 4
  // or 8, as the region takes them); values are right-aligned.
  virtual uint64_t Read(unsigned region, uint64_t offset, unsigned width) = 0;
  virtual void Write(unsigned region, uint64_t offset, unsigned width, uint64_t value) = 0;
  // The datasheet name of the register an access touches ("UART.LCR"), or null. Asked just before
  // the access, so a name that hangs on device state (the divisor latch behind DLAB) is the one
  // the access met. Test output shows it; trace files keep the plain address.
  virtual const char* RegisterName(unsigned /*region*/, uint64_t /*offset*/, unsigned /*width*/,
                                   bool /*write*/) const {
    return nullptr;
  }

protected:
  // Model time of the machine the device is attached to; zero before it is attached. Devices
  // that take time of their own (a UART's line, a bus transaction) measure it on this clock.
  uint64_t NowNs() const { return clock_ != nullptr ? *clock_ : 0; }

private:
  friend class Machine;
  const uint64_t* clock_ = nullptr; // the machine's model time
};

} // namespace sim
