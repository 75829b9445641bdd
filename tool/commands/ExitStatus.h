// Exit statuses of the subcommands: the shared ones, and check's findings.
#pragma once

#include "tool/files/ExitStatus.h"

namespace sim::commands {

constexpr int ExitOk = files::ExitDone;
constexpr int ExitFindings = 1; // check: the log shows something wrong
constexpr int ExitBadInput = files::ExitBadInput;
constexpr int ExitOutputFailed = files::ExitOutputFailed;

} // namespace sim::commands
