// Prints one outcome line per case (tests/support/BuildOutcomes.h) for the build it is linked
// with: the debug build's, which the production build's tests are held to.
#include "tests/support/BuildOutcomes.h"

#include <cstdio>

int main() {
  for (const scenario::OutcomeCase& c : scenario::OutcomeCases()) {
    const scenario::Outcome outcome = scenario::OutcomeOf(c.name, sim::Boot(c.board));
    std::printf("%s\n", scenario::OutcomeLine(outcome).c_str());
    scenario::RestartConsoles();
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
