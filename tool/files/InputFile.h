// Input files read whole, with a bound: a directory, a device that never ends or a file larger
// than the tool can use is an error naming the file, never a crash or a hang.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace sim::files {

// The bytes of `path` (`-`: standard input), at most `maxBytes` of them; on failure nothing and
// `error` says why, naming the path.
std::optional<std::string> ReadInputFile(const std::string& path, size_t maxBytes,
                                         std::string& error);

// True when both paths exist and name one file (the same device and inode: through links too).
bool SameFile(const std::string& a, const std::string& b);

} // namespace sim::files
