// Runs the engineer's subcommands through korrin-sim's command line, and makes board logs from
// the model's own serial output.
#pragma once

#include "model/board/Boot.h"
#include "tests/support/ScenarioHelpers.h"

#include <string>
#include <vector>

namespace tools {

using CommandRun = scenario::CliRun;

// The subcommands through the tool's own command line, as users run them.
inline CommandRun RunCommand(const std::vector<std::string>& args) {
  return scenario::RunCli(args);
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
