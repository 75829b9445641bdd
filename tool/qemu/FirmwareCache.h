// The firmware a QEMU run boots (the driver's file put into the code image) kept between runs:
// building it recompresses the DXE volume, seconds of LZMA work that every run with the same
// code image, the same file and the same tool would repeat. An entry is found by the SHA-256 of
// exactly those (the tool's version and source revision, the code's bytes, the file's bytes),
// checked against its own SHA-256 when taken, and written whole or not at all; the folder keeps
// the most recently used few.
#pragma once

#include "tool/firmware/Bytes.h"

#include <optional>
#include <string>

namespace sim::qemu {

struct BuiltFirmware {
  firmware::Bytes image;
  std::string file;      // the file's name (GUID)
  size_t fileOffset = 0; // in the DXE volume
};

// Entries kept; a new one past this many removes the least recently used.
constexpr size_t CacheEntriesKept = 8;

class FirmwareCache {
public:
  // `folder` empty: no cache (every run builds).
  explicit FirmwareCache(std::string folder) : folder_(std::move(folder)) {}

  static std::string Key(const firmware::Bytes& code, const firmware::Bytes& file);

  std::optional<BuiltFirmware> Find(const std::string& key) const;
  // Keeps `built` under `key`; false (with `error`) when it cannot, which costs only the next
  // run's time.
  bool Keep(const std::string& key, const BuiltFirmware& built, std::string& error) const;

  const std::string& Folder() const { return folder_; }

private:
  std::string folder_;
};

// $XDG_CACHE_HOME/korrin-sim/firmware, else ~/.cache/korrin-sim/firmware; empty without either.
std::string DefaultCacheFolder();

} // namespace sim::qemu
