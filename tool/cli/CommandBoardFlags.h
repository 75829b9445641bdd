// The boot's board flags on a subcommand that writes variables for real firmware (firmware vars,
// qemu): the variables' flags as the boot takes them; the model's other flags (registers,
// faults, outputs) are hidden there and refused when given.
#pragma once

#include "tool/commands/BoardFlags.h"

namespace sim::tool {

commands::BoardResolver DefineCommandBoardFlags(CLI::App& command, const std::string& outputHelp);

} // namespace sim::tool
