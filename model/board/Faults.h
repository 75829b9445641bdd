// A broken device on a board, as a value: which fault, and how far it goes. The board sets each
// one on the device it breaks; how a command line spells them is the tool's.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

enum class FaultKind {
  UartStuck,  // the UART's line status never shows the holding register empty
  TimerStuck, // the PM timer stands still
  // The debug device's answer to every transaction...
  UsbNeverDone,
  UsbError,
  UsbNak,
  UsbStall,
  // ... or to the first `count` of them, healthy after.
  UsbNakFirst,
  UsbStallFirst,
  UsbErrorFirst,
  UsbSlowVary, // each debug-port transaction takes its own time, up to a microframe
};

struct Fault {
  FaultKind kind;
  uint64_t count = 0; // the first-answers faults: how many transactions
  bool operator==(const Fault&) const = default;
};

using Faults = std::vector<Fault>;

// True when `faults` holds one of `kind`.
bool HasFault(const Faults& faults, FaultKind kind);

} // namespace sim
