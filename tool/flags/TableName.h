// The check every flag that names a table takes: a table's name or its alias ("A0/A1", "A0A1",
// "Bx"), in any letter case, so a name the tool prints is one it takes.
#pragma once

#include <CLI/CLI.hpp>

namespace sim::flags {

// With `both`, "both" is taken too (the two tables together).
CLI::Validator TableName(bool both = false);

} // namespace sim::flags
