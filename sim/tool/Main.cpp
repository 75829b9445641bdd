/*
 * Hands the process's arguments and standard streams to RunKorrinSim, returning its status.
 */
#include "Cli.h"

#include <iostream>

int main(int argc, char** argv) {
  return RunKorrinSim(argc, argv, std::cout, std::cerr);
}
