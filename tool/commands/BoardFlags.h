// Commands that take the boot's board flags (--pnp, --setup FILE, --no-setup...): the tool's
// command line defines them on the command, as it does for the boot, and hands back how to
// resolve them into a board once parsed.
#pragma once

#include "model/board/Board.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace sim::commands {

// What the flags chose: the board, and the path -o named (empty: none).
struct BoardChoice {
  BoardConfig board;
  std::string output;
};
using BoardResolver = std::function<bool(BoardChoice& choice, std::string& error)>;
// Defines the variable flags on `command`, and -o with `outputHelp` unless that is empty; the
// resolver refuses the boot's other flags, which mean nothing there.
using BoardFlagsOn = std::function<BoardResolver(CLI::App& command, const std::string& outputHelp)>;

} // namespace sim::commands
