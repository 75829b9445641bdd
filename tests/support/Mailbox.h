// The host bridge's mailbox as the model has it, alone on the memory-mapped configuration space,
// for tests of the message-bus layer and of the programming pass. Its registers are the model's
// sideband file; a bad command (wrong opcode for the port, partial byte enables) changes nothing
// and is kept in host.BadCommands().
#pragma once

#include "model/devices/HostBridge.h"
#include "model/devices/PciBus.h"
#include "model/devices/Sideband.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

namespace support {

class Mailbox {
public:
  explicit Mailbox(sim::Machine& machine) {
    machine.Attach(ecam);
    machine.Attach(host);
  }

  sim::SidebandRegisters sideband;
  sim::HostBridge host{sideband};

private:
  sim::PciExpressWindow ecam{Settings::PciExpressBase};
};

} // namespace support
