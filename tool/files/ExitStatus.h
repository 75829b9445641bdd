// The exit statuses every command shares, both decided where the files are: an input or a
// command line refused before anything ran, and an output (stdout or a file) not written.
#pragma once

namespace sim::files {

constexpr int ExitDone = 0;
constexpr int ExitBadInput = 2;
constexpr int ExitOutputFailed = 4;

} // namespace sim::files
