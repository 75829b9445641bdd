// The boot's command line, on the tool's own app (the boot is what runs without a subcommand):
// the variables' and the board's flag groups, its outputs, a built image to run instead, and
// --strict.
#pragma once

#include "tool/boot/BootOptions.h"
#include "tool/flags/BoardFlags.h"
#include "tool/flags/PathFlags.h"
#include "tool/flags/VariableFlags.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace sim::commands {

class BootCommand {
public:
  // Defines the flags on `app`; they stay bound to this object.
  explicit BootCommand(CLI::App& app);

  // After a successful parse: the boot, its messages behind the context's name.
  int Run(const tool::ToolContext& context, std::ostream& out, std::ostream& err) const;

private:
  flags::PathFlags paths_;
  flags::VariableFlags variables_;
  flags::BoardFlags board_;
  std::string output_;
  std::string dump_;
  std::string trace_;
  std::string usbOut_;
  std::string summaryJson_;
  std::string image_;
  std::string runLimit_;
  std::string imageBlocks_;
  bool strict_ = false;
};

} // namespace sim::commands
