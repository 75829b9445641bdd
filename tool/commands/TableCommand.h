// `table [A0/A1|Bx] [--format text|csv|json] [-o FILE]` and `table --diff [LEFT RIGHT]`, where
// each side is a built-in table or a file in an export form.
#pragma once

#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sim::commands {

struct TableOptions {
  std::vector<std::string> tables; // none: both tables (--diff: A0/A1 against Bx)
  std::string format = "text";
  bool json = false; // the same as --format json
  bool diff = false;
  std::string output; // none: stdout
  flags::PathFlags paths;
};

CLI::App* AddTableCommand(CLI::App& parent, TableOptions& options);
// Messages start with the tool's own name (`tool`) and the subcommand's.
int RunTable(const TableOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err);

} // namespace sim::commands
