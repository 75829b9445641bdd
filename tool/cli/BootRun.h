// The boot the tool runs when no subcommand is given: outputs opened first, the boot, then
// stdout, the summary and each file, each checked, none skipped because another failed.
#pragma once

#include "tool/cli/Cli.h"
#include "tool/cli/Options.h"

#include <ostream>

namespace sim::tool {

int RunBoot(const ToolContext& context, const Options& options, std::ostream& out,
            std::ostream& err);

} // namespace sim::tool
