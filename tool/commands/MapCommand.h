// `map [--table A0A1|Bx|both] [--registers FILE] -o FILE.svg`: the tables' bits as a picture.
#pragma once

#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct MapOptions {
  std::string table = "both";
  std::string registers; // empty: none; else a register file of the values after a boot
  std::string output;
  flags::PathFlags paths;
};

CLI::App* AddMapCommand(CLI::App& parent, MapOptions& options);
// Messages start with the tool's own name (`tool`) and the subcommand's.
int RunMap(const MapOptions& options, std::string_view tool, std::ostream& out, std::ostream& err);

} // namespace sim::commands
