// `table [A0A1|Bx] [--format text|csv|json]` and `table --diff`.
#pragma once

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace sim::commands {

struct TableOptions {
  std::string table; // empty: both tables
  std::string format = "text";
  bool diff = false;
};

CLI::App* AddTableCommand(CLI::App& parent, TableOptions& options);
int RunTable(const TableOptions& options, std::ostream& out, std::ostream& err);

} // namespace sim::commands
