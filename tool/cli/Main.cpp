#include "src/Include/BuildSettings.h"
#include "tool/cli/Cli.h"
#include "tool/files/OutputFile.h"
#include "tool/files/StandardStreams.h"

#include <iostream>
#include <unistd.h>

#ifndef KORRIN_TOOL_NAME
#define KORRIN_TOOL_NAME "korrin-sim"
#endif

int main(int argc, char** argv) {
  sim::files::OpenClosedStandardStreams();
  sim::files::RemovePartialOutputsOnSignals();
  const sim::tool::ToolContext context{KORRIN_TOOL_NAME, ::isatty(STDERR_FILENO) == 1,
                                       Settings::UsbDebugOutput};
  return RunKorrinSim(context, argc, argv, std::cout, std::cerr);
}
