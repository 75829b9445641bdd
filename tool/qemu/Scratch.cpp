#include "tool/qemu/Scratch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace sim::qemu {

namespace fs = std::filesystem;

std::optional<Scratch> Scratch::Make(const std::string& keep, std::string& error) {
  if (!keep.empty()) {
    std::error_code failed;
    fs::create_directories(keep, failed);
    if (failed || !fs::is_directory(keep)) {
      error = "--keep: cannot make the folder " + keep + ": " +
              (failed ? failed.message() : std::string("not a folder"));
      return std::nullopt;
    }
    return Scratch(keep, false);
  }
  const char* tmpdir = std::getenv("TMPDIR");
  const bool fromEnvironment = tmpdir != nullptr && *tmpdir != '\0';
  const std::string parent = fromEnvironment ? tmpdir : "/tmp";
  std::string pattern = (fs::path(parent) / "korrin-qemu-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a scratch folder in " + parent + (fromEnvironment ? " (TMPDIR): " : ": ") +
            std::strerror(errno) + "; set TMPDIR to a folder you can write, or give --keep DIR";
    return std::nullopt;
  }
  return Scratch(pattern, true);
}

Scratch::Scratch(Scratch&& other) noexcept
    : path_(std::move(other.path_)), remove_(std::exchange(other.remove_, false)) {}

Scratch::~Scratch() {
  if (remove_) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
}

} // namespace sim::qemu
