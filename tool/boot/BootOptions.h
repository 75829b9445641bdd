// What one boot is asked for, as its command line resolved it: the board, where its variables
// came from, the registers to dump whatever happens, a built image to run in place of the tool's
// own build, and how strict the verdict is. The outputs are the command's files.
#pragma once

#include "model/board/Board.h"
#include "model/image/ImageRun.h"
#include "tool/flags/VariableFlags.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim::tool {

// Exit statuses of the boot, beside the ones every command shares (2 bad input, 4 an output not
// written).
constexpr int ExitDone = 0;
constexpr int ExitImageError = 1;
constexpr int ExitBadInput = 2;
constexpr int ExitTrapped = 3;
constexpr int ExitOutputFailed = 4;
constexpr int ExitStrictFailed = 5;

// Where the tool runs: the name it gives itself, and whether stderr shows progress.
struct ToolContext {
  std::string_view name = "korrin-sim";
  bool progress = false;
  // The tool's own build sends debug-port output (korrin-sim-usb).
  bool usbBuild = false;
};

struct BootOptions {
  BoardConfig board;
  flags::VariableSource setupSource;
  flags::VariableSource recoverySource;
  std::vector<std::string> layoutHints; // a file read in a layout it probably does not have
  // Registers named by --registers: dumped even when the run never touched them.
  std::vector<RegisterValue> namedRegisters;
  // A built image to run under emulation instead of the tool's own build, and the guest blocks
  // it may run.
  std::optional<std::string> imageFile;
  uint64_t imageRunLimit = image::DefaultRunLimit;
  bool strict = false;
};

} // namespace sim::tool
