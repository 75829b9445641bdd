// The command line of korrin-sim, turned into a board and the outputs wanted.
#pragma once

#include "Board.h"

#include <optional>
#include <string>

namespace sim::tool {

struct Options {
  BoardConfig board;
  std::optional<std::string> dumpFile;
  std::optional<std::string> traceFile;
  std::optional<std::string> usbOutFile;
  // Registers named by --registers: dumped even when the run never touched them.
  std::vector<RegisterValue> namedRegisters;
  bool help = false;
};

// False with one message naming the bad input in `error`.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

extern const char* const UsageText;

} // namespace sim::tool
