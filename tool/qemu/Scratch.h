// The folder a QEMU run writes its firmware, variables and log into: made fresh under $TMPDIR
// (else /tmp) and removed with this object, or the folder the user asked to keep.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sim::qemu {

class Scratch {
public:
  // The folder, or none with `error` saying why it could not be made and what to do.
  static std::optional<Scratch> Make(const std::string& keep, std::string& error);

  Scratch(Scratch&& other) noexcept;
  Scratch& operator=(Scratch&&) = delete;
  ~Scratch();

  std::string File(const char* name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

private:
  Scratch(std::filesystem::path path, bool remove) : path_(std::move(path)), remove_(remove) {}

  std::filesystem::path path_;
  bool remove_ = false;
};

} // namespace sim::qemu
