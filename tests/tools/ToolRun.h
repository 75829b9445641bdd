// Runs the engineer's subcommands the way the tool's command line does, and makes board logs
// from the model's own serial output.
#pragma once

#include "Boot.h"
#include "CheckCommand.h"
#include "MapCommand.h"
#include "TableCommand.h"
#include "scenarios/ScenarioHelpers.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tools {

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// One CLI::App with the three subcommands; parse errors exit 2 as bad input.
inline CommandRun RunCommand(std::vector<std::string> args) {
  CLI::App app{"korrin-sim"};
  sim::commands::CheckOptions check;
  sim::commands::TableOptions table;
  sim::commands::MapOptions map;
  CLI::App* checkCommand = sim::commands::AddCheckCommand(app, check);
  CLI::App* tableCommand = sim::commands::AddTableCommand(app, table);
  CLI::App* mapCommand = sim::commands::AddMapCommand(app, map);
  app.require_subcommand(1);
  std::ostringstream out, err;
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& error) {
    err << error.what() << "\n";
    return {2, out.str(), err.str()};
  }
  int status = 2;
  if (checkCommand->parsed()) {
    status = sim::commands::RunCheck(check, out, err);
  } else if (tableCommand->parsed()) {
    status = sim::commands::RunTable(table, out, err);
  } else if (mapCommand->parsed()) {
    status = sim::commands::RunMap(map, out, err);
  }
  return {status, out.str(), err.str()};
}

// The serial output of one boot, cut into its lines (without their CR LF).
inline std::vector<std::string> BootLines(const sim::BoardConfig& board) {
  return scenario::ConsoleLines(sim::Boot(board).uart);
}

inline std::string JoinLines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line + end;
  }
  return text;
}

inline sim::BoardConfig BoardWithPnp(uint8_t pnp) {
  sim::BoardConfig board;
  board.setup.pnp = pnp;
  return board;
}

} // namespace tools
