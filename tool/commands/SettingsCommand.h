// `settings IMAGE`: the build settings a built driver image carries, one KORRIN_NAME=VALUE line
// each, as --version prints the tool's own.
#pragma once

#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct SettingsOptions {
  std::string image;
  flags::PathFlags paths;
};

CLI::App* AddSettingsCommand(CLI::App& parent, SettingsOptions& options);
// Messages start with the tool's own name (`tool`) and the subcommand's.
int RunSettings(const SettingsOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err);

} // namespace sim::commands
