// korrin-sim as a function, so the tests run it the way users do.
#pragma once

#include "tool/boot/BootOptions.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

int RunKorrinSim(const sim::tool::ToolContext& context, int argc, char** argv, std::ostream& out,
                 std::ostream& err);
// As korrin-sim, no progress line.
int RunKorrinSim(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same two on an argument list, the tool's name first, for callers that hold strings.
int RunKorrinSim(const sim::tool::ToolContext& context, std::vector<std::string> args,
                 std::ostream& out, std::ostream& err);
int RunKorrinSim(std::vector<std::string> args, std::ostream& out, std::ostream& err);
