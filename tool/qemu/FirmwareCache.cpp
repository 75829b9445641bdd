#include "tool/qemu/FirmwareCache.h"

#include "tool/files/OutputFile.h"
#include "tool/files/ProjectVersion.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace sim::qemu {

namespace {

namespace fs = std::filesystem;
using firmware::Bytes;

class Sha256 {
public:
  Sha256() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(context_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  Sha256& Update(const void* data, size_t size) {
    EVP_DigestUpdate(context_, data, size);
    return *this;
  }
  // A part of a key with its length first, so no two sequences of parts give the same bytes.
  Sha256& Part(const void* data, size_t size) {
    uint8_t length[8];
    for (size_t i = 0; i < 8; ++i) {
      length[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));
    }
    return Update(length, sizeof length).Update(data, size);
  }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_, digest, &size);
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
      text.push_back(Digits[digest[i] >> 4]);
      text.push_back(Digits[digest[i] & 0xF]);
    }
    return text;
  }

private:
  EVP_MD_CTX* context_;
};

std::string DigestOf(const Bytes& bytes) {
  return Sha256().Update(bytes.data(), bytes.size()).Hex();
}

bool WriteWhole(const std::string& path, std::string_view bytes, std::string& error) {
  files::OutputFile output;
  if (!output.Open(path, error)) {
    return false;
  }
  output.Write(bytes);
  return output.Commit(error);
}

// The least recently used entries past the number kept go.
void Trim(const fs::path& folder) {
  std::error_code failed;
  std::vector<std::pair<fs::file_time_type, fs::path>> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
    if (entry.path().extension() == ".json") {
      entries.emplace_back(entry.last_write_time(failed), entry.path());
    }
  }
  if (entries.size() <= CacheEntriesKept) {
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a > b; });
  for (size_t i = CacheEntriesKept; i < entries.size(); ++i) {
    fs::path image = entries[i].second;
    fs::remove(entries[i].second, failed);
    fs::remove(image.replace_extension(".fd"), failed);
  }
}

} // namespace

std::string FirmwareCache::Key(const Bytes& code, const Bytes& file) {
  const std::string_view version = files::ProjectVersion();
  const std::string_view revision = files::SourceRevision();
  return Sha256()
      .Part(version.data(), version.size())
      .Part(revision.data(), revision.size())
      .Part(code.data(), code.size())
      .Part(file.data(), file.size())
      .Hex();
}

std::optional<BuiltFirmware> FirmwareCache::Find(const std::string& key) const {
  if (folder_.empty()) {
    return std::nullopt;
  }
  const fs::path record = fs::path(folder_) / (key + ".json");
  std::ifstream in(record);
  const nlohmann::json fields = nlohmann::json::parse(in, nullptr, false);
  if (fields.is_discarded() || !fields.is_object() || !fields.contains("sha256") ||
      !fields.contains("file") || !fields.contains("fileOffset")) {
    return std::nullopt;
  }
  std::ifstream image(fs::path(folder_) / (key + ".fd"), std::ios::binary);
  BuiltFirmware built;
  built.image.assign(std::istreambuf_iterator<char>(image), {});
  if (!image || !fields["sha256"].is_string() ||
      DigestOf(built.image) != fields["sha256"].get<std::string>() || !fields["file"].is_string() ||
      !fields["fileOffset"].is_number_unsigned()) {
    return std::nullopt; // damaged or half there: built again
  }
  built.file = fields["file"].get<std::string>();
  built.fileOffset = fields["fileOffset"].get<size_t>();
  std::error_code ignored;
  fs::last_write_time(record, fs::file_time_type::clock::now(), ignored); // recently used
  return built;
}

bool FirmwareCache::Keep(const std::string& key, const BuiltFirmware& built,
                         std::string& error) const {
  std::error_code failed;
  fs::create_directories(folder_, failed);
  if (failed) {
    error = "cannot make " + folder_ + ": " + failed.message();
    return false;
  }
  const nlohmann::json fields = {
      {"sha256", DigestOf(built.image)}, {"file", built.file}, {"fileOffset", built.fileOffset}};
  // The image first: a record names only an image that is whole.
  if (!WriteWhole(
          (fs::path(folder_) / (key + ".fd")).string(),
          std::string_view(reinterpret_cast<const char*>(built.image.data()), built.image.size()),
          error) ||
      !WriteWhole((fs::path(folder_) / (key + ".json")).string(), fields.dump() + "\n", error)) {
    return false;
  }
  Trim(folder_);
  return true;
}

std::string DefaultCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && *xdg == '/') {
    return (fs::path(xdg) / "korrin-sim" / "firmware").string();
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    return (fs::path(home) / ".cache" / "korrin-sim" / "firmware").string();
  }
  return {};
}

} // namespace sim::qemu
