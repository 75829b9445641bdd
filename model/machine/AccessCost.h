// What each kind of access costs in model time. These figures are the whole of the model's idea
// of how long the driver's own work takes; the devices that take time of their own (a UART
// shifting bits out, a debug-port transaction on the bus) run on the clock these advance. They are
// round figures of the order a real SoC of this class shows, chosen so that a boot's model time is
// what the board would spend, not a measurement of one part.
#pragma once

#include <cstdint>

namespace sim {

enum class AccessKind { Memory, Port, Configuration, CpuOp };

// An uncached read or write of a memory-mapped register (the controller's register space) or of
// the firmware's RAM through the seam: a trip across the SoC fabric, about 100 ns.
constexpr uint64_t MemoryAccessNs = 100;
// A legacy I/O port (the UART, the ACPI block's timer, anything nothing decodes): the cycle goes
// out on the LPC bus at 33 MHz, a dozen and more clocks plus the bridge's latency, about 1 us.
constexpr uint64_t PortAccessNs = 1000;
// A PCI configuration access, memory-mapped or through 0xCF8/0xCFC: the host bridge answers it
// without an LPC cycle but as a non-posted transaction, about 300 ns.
constexpr uint64_t ConfigurationAccessNs = 300;
// A CPU operation of the seam (pause hint, interrupt flag): tens of cycles at most, about 50 ns.
constexpr uint64_t CpuOpNs = 50;

constexpr uint64_t AccessCostNs(AccessKind kind) {
  switch (kind) {
  case AccessKind::Memory:
    return MemoryAccessNs;
  case AccessKind::Port:
    return PortAccessNs;
  case AccessKind::Configuration:
    return ConfigurationAccessNs;
  case AccessKind::CpuOp:
    return CpuOpNs;
  }
  return 0;
}

// A board's figures for the four kinds. The driver's bounds count reads, not time, so each must
// hold under any bus the driver may meet: the suite boots under every profile here.
struct AccessCosts {
  uint64_t memoryNs = MemoryAccessNs;
  uint64_t portNs = PortAccessNs;
  uint64_t configurationNs = ConfigurationAccessNs;
  uint64_t cpuOpNs = CpuOpNs;

  constexpr uint64_t Of(AccessKind kind) const {
    switch (kind) {
    case AccessKind::Memory:
      return memoryNs;
    case AccessKind::Port:
      return portNs;
    case AccessKind::Configuration:
      return configurationNs;
    case AccessKind::CpuOp:
      return cpuOpNs;
    }
    return 0;
  }
};

// The figures above: legacy ports over LPC.
constexpr AccessCosts LpcBusCosts{};
// A platform whose legacy ports sit on a faster fabric (an eSPI or on-die UART and ACPI block):
// a port access costs a tenth, 100 ns, as much as a memory-mapped register. A driver that waits
// by counting port reads gets ten times as many of them in the same time.
constexpr AccessCosts FastBusCosts{MemoryAccessNs, PortAccessNs / 10, ConfigurationAccessNs,
                                   CpuOpNs};

} // namespace sim
