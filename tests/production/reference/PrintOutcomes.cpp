// Prints one outcome line per case (tests/support/BuildOutcomes.h) for the build it is linked
// with: the debug build's, which the production build's tests are held to. With --args it prints
// instead each case's name and the korrin-sim flags that set up the same board, for a check that
// runs the cases through a tool (tests/production/HeldToDebug.py).
#include "tests/support/BuildOutcomes.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool args = argc == 2 && std::strcmp(argv[1], "--args") == 0;
  for (const scenario::OutcomeCase& c : scenario::OutcomeCases()) {
    if (args) {
      std::string line = c.name;
      for (const std::string& arg : c.args) {
        line += " " + arg;
      }
      std::printf("%s\n", line.c_str());
      continue;
    }
    const scenario::Outcome outcome = scenario::OutcomeOf(c.name, sim::Boot(c.board));
    std::printf("%s\n", scenario::OutcomeLine(outcome).c_str());
    scenario::RestartConsoles();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
