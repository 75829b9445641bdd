// The few lines korrin-sim writes to stderr after a boot.
#pragma once

#include "Boot.h"

#include <string>

namespace sim::tool {

// "A0/A1", "Bx", or "none" when the run chose no table, read from what the driver printed.
std::string SelectedTable(const std::string& consoleText);

std::string Summary(const BootResult& result);

} // namespace sim::tool
