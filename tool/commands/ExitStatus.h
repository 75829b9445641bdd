// Exit statuses of the engineer's subcommands; the boot's bad input and output failure are these.
#pragma once

namespace sim::commands {

constexpr int ExitOk = 0;
constexpr int ExitFindings = 1; // check: the log shows something wrong
constexpr int ExitBadInput = 2;
constexpr int ExitOutputFailed = 4; // an output (stdout or a file) could not be written

} // namespace sim::commands
