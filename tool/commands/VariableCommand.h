// `variable --pnp N [--from FILE] [--layout raw|efivarfs] -o FILE`: a configuration variable's
// file with the option byte set, for a real machine: built (925 zero bytes) or patched from the
// machine's own copy, written raw or as efivarfs shows it (4 attribute bytes, then the data).
#pragma once

#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct VariableOptions {
  std::string pnp;
  std::string from;           // empty: 925 zero bytes
  std::string fromLayout;     // empty: the same as --layout
  std::string layout = "raw"; // of the file written
  std::string attributes;     // efivarfs only; empty: the input's, else 0x07
  std::string output;
  bool inPlace = false; // --from's file replaced
  flags::PathFlags paths;
};

CLI::App* AddVariableCommand(CLI::App& parent, VariableOptions& options);
// 0 written; 2 bad input; 4 the file could not be written. Messages start with the tool's own
// name (`tool`) and the subcommand's.
int RunVariable(const VariableOptions& options, std::string_view tool, std::ostream& out,
                std::ostream& err);

} // namespace sim::commands
