// The boot the tool runs when no subcommand is given: outputs opened first, the boot, then
// stdout, the summary and each file, each checked, none skipped because another failed.
#pragma once

#include "tool/cli/BootFacts.h"
#include "tool/cli/Cli.h"
#include "tool/cli/Options.h"

#include <ostream>
#include <string>

namespace sim::tool {

// Why --strict fails this boot, or "" when it passes: a dead console, read-backs unknown or
// different from the values written, or any driver fault a device model saw.
std::string StrictFailure(const BootFacts& facts);

int RunBoot(const ToolContext& context, const Options& options, std::ostream& out,
            std::ostream& err);

} // namespace sim::tool
