// korrin-sim as a function, so the tests run it the way users do.
#pragma once

#include "tool/commands/ExitStatus.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace sim::tool {

constexpr int ExitDone = 0;
constexpr int ExitImageError = 1;
constexpr int ExitBadInput = sim::commands::ExitBadInput;
constexpr int ExitTrapped = 3;
constexpr int ExitOutputFailed = sim::commands::ExitOutputFailed;
constexpr int ExitFieldsDiffer = 5; // --strict, and a field read back different

// Where the tool runs: the name it gives itself, and whether stderr shows progress.
struct ToolContext {
  std::string_view name = "korrin-sim";
  bool progress = false;
  // The tool's own build sends debug-port output (korrin-sim-usb).
  bool usbBuild = false;
};

} // namespace sim::tool

int RunKorrinSim(const sim::tool::ToolContext& context, int argc, char** argv, std::ostream& out,
                 std::ostream& err);
// As korrin-sim, no progress line.
int RunKorrinSim(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same two on an argument list, the tool's name first, for callers that hold strings.
int RunKorrinSim(const sim::tool::ToolContext& context, std::vector<std::string> args,
                 std::ostream& out, std::ostream& err);
int RunKorrinSim(std::vector<std::string> args, std::ostream& out, std::ostream& err);
