// korrin-sim as a function, so the tests run it the way users do.
#pragma once

#include <ostream>

namespace sim::tool {

constexpr int ExitDone = 0;
constexpr int ExitImageError = 1;
constexpr int ExitBadInput = 2;
constexpr int ExitTrapped = 3;

} // namespace sim::tool

int RunKorrinSim(int argc, char** argv, std::ostream& out, std::ostream& err);
