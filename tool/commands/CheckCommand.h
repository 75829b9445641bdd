// `check LOG [--table A0A1|Bx] [--format text|json] [-o FILE]`: a board's captured serial log
// against the tables; `check --registers DUMP` holds a register dump against them instead.
#pragma once

#include "tool/flags/PathFlags.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <string_view>

namespace sim::commands {

struct CheckOptions {
  std::string log;       // a path, or "-" for standard input
  std::string registers; // a register dump instead of a log
  std::string table;     // empty: the one the log's banner names
  std::string format = "text";
  bool json = false;  // the older spelling of --format json
  std::string output; // none: stdout
  flags::PathFlags paths;
};

CLI::App* AddCheckCommand(CLI::App& parent, CheckOptions& options);
// 0: every record seen once, in order, applied (or the driver chose no table and none was
// asked for); 1: any finding; 2: the log cannot be read, or shows nothing of the driver's;
// 4: the report could not be written. Messages start with the tool's own name (`tool`) and the
// subcommand's.
int RunCheck(const CheckOptions& options, std::string_view tool, std::ostream& out,
             std::ostream& err);

} // namespace sim::commands
