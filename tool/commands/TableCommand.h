// `table [A0A1|Bx] [--format text|csv|json] [-o FILE]` and `table --diff`.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct TableOptions {
  std::string table; // empty: both tables
  std::string format = "text";
  bool json = false; // the same as --format json
  bool diff = false;
  std::string output; // empty or "-": stdout
};

CLI::App* AddTableCommand(CLI::App& parent, TableOptions& options);
// Messages start with the tool's own name (`tool`) and the subcommand's.
int RunTable(const TableOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err);

} // namespace sim::commands
