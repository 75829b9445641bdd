// Exit statuses of the engineer's subcommands.
#pragma once

namespace sim::commands {

constexpr int ExitOk = 0;
constexpr int ExitFindings = 1; // check: the log shows something wrong
constexpr int ExitBadInput = 2;

} // namespace sim::commands
