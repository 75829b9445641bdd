// The boot the tool runs when no subcommand is given: the boot, then stdout, the summary and
// each file, each checked, none skipped because another failed.
#pragma once

#include "tool/boot/BootFacts.h"
#include "tool/boot/BootOptions.h"
#include "tool/files/CommandFiles.h"

#include <ostream>
#include <string>

namespace sim::tool {

// The boot's outputs, opened by the command's files: the UART text (always there: stdout unless
// named), and each file asked for (null when not).
struct BootOutputs {
  files::Output* uart = nullptr;
  files::Output* dump = nullptr;
  files::Output* trace = nullptr;
  files::Output* usbOut = nullptr;
  files::Output* summaryJson = nullptr;
  files::Output* imageBlocks = nullptr; // with --image: its basic blocks, and which ran
};

// Why --strict fails this boot, or "" when it passes: a dead console, fields that read back
// different from the values written (or commands that walk neither table, so no read-back is
// known), or any driver fault a device model saw.
std::string StrictFailure(const BootFacts& facts);

int RunBoot(const ToolContext& context, const BootOptions& options, const BootOutputs& outputs,
            std::ostream& err);

} // namespace sim::tool
