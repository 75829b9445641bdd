// Holds `korrin-sim firmware map` to an independent reading of the same file: UEFIExtract's report
// (Debian's uefitool-cli). Both must read the file without a word of error, and agree on every
// volume, file, free space and stretch outside a volume, and on a variable store's variables:
// their order, nesting, kind, GUID, type, name, size and, outside compressed data, where they
// lie in the file.
#pragma once

#include "tests/tools/ToolRun.h"
#include "tool/firmware/Utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tools {

constexpr const char* PeerReader = "/usr/bin/UEFIExtract";

// One thing either reading found, in the terms both can say.
struct Reading {
  size_t depth = 0;
  std::string kind; // volume, file, free, outside, store, variable
  std::string what; // GUID and type, name, erased byte: what must agree
  size_t size = 0;
  std::optional<size_t> base; // in the file; none inside compressed data
  bool operator==(const Reading&) const = default;
};

inline std::string Describe(const Reading& r) {
  char text[64];
  std::snprintf(text, sizeof text, " size 0x%zX at %s", r.size,
                r.base ? ("0x" +
                          [&] {
                            char hex[24];
                            std::snprintf(hex, sizeof hex, "%zX", *r.base);
                            return std::string(hex);
                          }())
                             .c_str()
                       : "N/A");
  return std::string(r.depth, '-') + " " + r.kind + " " + r.what + text;
}

inline std::vector<std::string> SplitColumns(const std::string& line) {
  std::vector<std::string> columns;
  std::stringstream in(line);
  for (std::string column; std::getline(in, column, '|');) {
    const size_t first = column.find_first_not_of(' ');
    const size_t last = column.find_last_not_of(' ');
    columns.push_back(first == std::string::npos ? "" : column.substr(first, last - first + 1));
  }
  return columns;
}

// The file systems whose volumes the peer names by GUID when they have no name of their own.
inline std::string VolumeGuid(const std::string& system) {
  static const std::map<std::string, std::string> Guids = {
      {"FFS2", "8C8CE578-8A3D-4F1C-9935-896185C32DD3"},
      {"FFS3", "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A"},
      {"NV", "FFF12B8D-7696-4C8B-A985-2747075B4F50"}};
  const auto found = Guids.find(system);
  return found == Guids.end() ? system : found->second;
}

// The peer's names for file types, as the map spells them.
inline std::string PeerFileType(const std::string& subtype) {
  static const std::map<std::string, std::string> Types = {
      {"Raw", "RAW"},
      {"Freeform", "FREEFORM"},
      {"SEC core", "SECURITY_CORE"},
      {"PEI core", "PEI_CORE"},
      {"DXE core", "DXE_CORE"},
      {"PEI module", "PEIM"},
      {"DXE driver", "DRIVER"},
      {"Combined PEI/DXE", "COMBINED_PEIM_DRIVER"},
      {"Application", "APPLICATION"},
      {"SMM module", "MM"},
      {"Volume image", "FIRMWARE_VOLUME_IMAGE"},
      {"Combined SMM/DXE", "COMBINED_MM_DXE"},
      {"SMM core", "MM_CORE"},
      {"Pad", "PAD"}};
  const auto found = Types.find(subtype);
  return found == Types.end() ? "unknown " + subtype : found->second;
}

struct PeerRun {
  std::vector<Reading> readings;
  std::vector<std::string> messages; // what it said besides the report
  std::string failure;
};

// UEFIExtract's report on `path`, written in `work` (the report goes beside the file it reads,
// a symbolic link followed: it reads a hard link or a copy there).
inline PeerRun RunPeer(const std::string& path, const std::filesystem::path& work) {
  namespace fs = std::filesystem;
  PeerRun run;
  fs::create_directories(work);
  const fs::path link = work / fs::path(path).filename();
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::remove(link.string() + ".report.txt", ignored);
  std::error_code linked;
  fs::create_hard_link(path, link, linked);
  if (linked) {
    fs::copy_file(path, link);
  }
  FILE* pipe = ::popen(
      ("'" + std::string(PeerReader) + "' '" + link.string() + "' report 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    run.failure = "cannot start UEFIExtract";
    return run;
  }
  char buffer[4096];
  std::string said;
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    said.append(buffer, got);
  }
  if (const int status = ::pclose(pipe); status != 0) {
    run.failure = "UEFIExtract exited with " + std::to_string(status) + ": " + said;
  }
  std::stringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      run.messages.push_back(line);
    }
  }
  std::ifstream report(link.string() + ".report.txt");
  std::string line;
  std::getline(report, line); // the column heads
  constexpr size_t NoStore = SIZE_MAX;
  size_t storeDepth = NoStore; // inside an NV volume, from its store on
  bool afterStore = false;
  while (std::getline(report, line)) {
    const std::vector<std::string> c = SplitColumns(line);
    if (c.size() < 6) {
      continue;
    }
    const std::string& type = c[0];
    const std::string& subtype = c[1];
    const std::string& name = c[5];
    const size_t dashes = name.find_first_not_of('-');
    const size_t depth = dashes == std::string::npos ? name.size() : dashes;
    std::string rest = name.substr(depth);
    rest.erase(0, rest.find_first_not_of(' '));
    // What follows a store in its volume (fault-tolerant write space) holds no variable: left
    // out, as the map leaves it.
    const bool isStore = type == "VSS2 store" || type == "VSS store";
    if (storeDepth != NoStore) {
      if (depth < storeDepth) {
        storeDepth = NoStore;
        afterStore = false;
      } else if (depth == storeDepth && !isStore) {
        afterStore = true;
      }
      if (storeDepth != NoStore && afterStore) {
        continue;
      }
    }
    if (isStore) {
      storeDepth = depth;
    }
    Reading r;
    r.depth = depth;
    r.size = std::stoul(c[3], nullptr, 16);
    if (c[2] != "N/A") {
      r.base = std::stoul(c[2], nullptr, 16);
    }
    const std::string guid = rest.substr(0, rest.find(' '));
    const std::string text = c.size() > 6 ? c[6] : "";
    if (type == "Volume") {
      r.kind = "volume";
      r.what = (subtype == "NVRAM" ? "NV " : subtype == "FFSv3" ? "FFS3 " : "FFS2 ") + guid;
    } else if (type == "File") {
      // The peer names a few files from its own list of GUIDs, where the file has no name.
      static const std::map<std::string, std::string> Known = {
          {"1B45CC0A-156A-428A-AF62-49864DA0E6E6", "PEI apriori file"},
          {"FC510EE7-FFDC-11D4-BD41-0080C73C8881", "DXE apriori file"},
          {"1BA0062E-C779-4582-8566-336AE8F78F09", "Volume Top File"}};
      const auto known = Known.find(guid);
      const bool ownName = !text.empty() && !(known != Known.end() && known->second == text);
      r.kind = "file";
      r.what = (subtype == "Pad" ? "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF" : guid) + " " +
               PeerFileType(subtype) + (ownName ? " \"" + text + "\"" : "");
    } else if (type == "Free space") {
      r.kind = "free";
    } else if (type == "Padding") {
      r.kind = depth == 1 ? "outside" : "padding";
      r.what = subtype == "Empty (0xFF)"   ? "erased (0xFF)"
               : subtype == "Empty (0x00)" ? "erased (0x00)"
                                           : "data";
    } else if (type == "VSS2 store" || type == "VSS store") {
      r.kind = "store";
    } else if (type == "VSS entry") {
      r.kind = "variable";
      r.what = subtype == "Invalid" ? "(deleted)" : guid + " \"" + text + "\"";
    } else {
      continue; // the image itself, sections, and what follows a variable store
    }
    run.readings.push_back(r);
  }
  return run;
}

// The peer writes each UTF-16 unit of a name as its low byte: "Kørrin" as 'K', 0xF8, "rrin".
inline std::string PeerSpelling(const std::string& utf8) {
  const sim::firmware::Bytes units = sim::firmware::Utf16(utf8);
  std::string spelled;
  for (size_t i = 0; i + 2 < units.size(); i += 2) {
    spelled.push_back(static_cast<char>(units[i]));
  }
  return spelled;
}

// The map's own lines, read the same way: the depth from the indent, offsets made absolute
// through the lines above, none inside decompressed data.
inline std::vector<Reading> MapReadings(const std::string& map) {
  std::vector<Reading> readings;
  struct Open {
    size_t depth;
    std::optional<size_t> base; // where its children's offsets count from
  };
  std::vector<Open> open;
  std::stringstream lines(map);
  std::string line;
  std::getline(lines, line); // the file and its size
  std::getline(lines, line); // the column heads
  while (std::getline(lines, line)) {
    if (line.rfind("0x", 0) != 0) {
      continue; // the totals
    }
    const size_t offset = std::stoul(line.substr(0, 10), nullptr, 16);
    const size_t size = std::stoul(line.substr(11, 10), nullptr, 16);
    std::string what = line.substr(22);
    const size_t indent = what.find_first_not_of(' ');
    const size_t depth = indent / 2;
    what = what.substr(indent);
    while (!open.empty() && open.back().depth >= depth) {
      open.pop_back();
    }
    const std::optional<size_t> within = open.empty() ? std::optional<size_t>(0) : open.back().base;
    Reading r;
    r.depth = depth + 1; // the peer's image is the level above
    r.size = size;
    if (within) {
      r.base = *within + offset;
    }
    const auto word = [&](size_t n) {
      std::stringstream words(what);
      std::string w;
      for (size_t i = 0; i <= n; ++i) {
        words >> w;
      }
      while (!w.empty() && w.back() == ',') {
        w.pop_back();
      }
      return w;
    };
    bool container = true;
    std::optional<size_t> inner = r.base;
    if (what.rfind("volume ", 0) == 0) {
      r.kind = "volume";
      const std::string system = word(1) == "NV" ? "NV" : word(1);
      const std::string name = system == "NV" ? "" : word(2);
      r.what = system + " " + (name.size() == 36 ? name : VolumeGuid(system));
    } else if (what.rfind("file ", 0) == 0) {
      r.kind = "file";
      const size_t cut = what.find(" [damaged");
      r.what = what.substr(5, cut == std::string::npos ? std::string::npos : cut - 5);
      if (r.what.size() > 10 && r.what.compare(r.what.size() - 10, 10, " (deleted)") == 0) {
        r.what.resize(r.what.size() - 10);
      }
      if (const size_t quote = r.what.find('"'); quote != std::string::npos) {
        r.what = r.what.substr(0, quote + 1) +
                 PeerSpelling(r.what.substr(quote + 1, r.what.size() - quote - 2)) + "\"";
      }
    } else if (what == "free space") {
      r.kind = "free";
      container = false;
    } else if (what.rfind("outside any volume: ", 0) == 0) {
      r.kind = "outside";
      r.what = what.substr(20);
      container = false;
    } else if (what.rfind("variable store", 0) == 0) {
      r.kind = "store";
      inner = within; // its variables' offsets count from the volume, as its own does
    } else if (what.rfind("variable ", 0) == 0) {
      r.kind = "variable";
      const bool deleted = what.find("(deleted)") != std::string::npos;
      const size_t nameEnd = what.find('"', 10);
      r.what =
          deleted ? "(deleted)" : what.substr(nameEnd + 2, 36) + " " + what.substr(9, nameEnd - 8);
      container = false;
    } else if (what.rfind("section ", 0) == 0) {
      if (what.find("decompressed") != std::string::npos) {
        inner.reset();
      }
      open.push_back({depth, inner});
      continue;
    }
    if (container) {
      open.push_back({depth, inner});
    }
    readings.push_back(r);
  }
  return readings;
}

// The assertion: the map of `path` and the peer's report on it agree, and neither says a word
// of error. `work` is a scratch folder for the report.
inline void ExpectPeerAgrees(const std::string& path, const std::filesystem::path& work) {
  SCOPED_TRACE(path);
  const CommandRun map = RunCommand({"firmware", "map", path});
  ASSERT_EQ(map.status, 0) << map.err;
  EXPECT_EQ(map.err, "");
  const PeerRun peer = RunPeer(path, work);
  ASSERT_EQ(peer.failure, "");
  // Only an image of no x86 machine lacks the file at the top of the address space, which the
  // peer looks for.
  const bool topFile = map.out.find("1BA0062E-C779-4582-8566-336AE8F78F09") != std::string::npos;
  std::vector<Reading> ours = MapReadings(map.out);
  // The peer takes free space shorter than a file header at a volume's end for a file header
  // and says its size is wrong (AArch64's DXE volume ends so): the map's short free space is
  // left out, and the peer's word on it allowed, once for each.
  size_t shortFree = 0;
  for (auto r = ours.begin(); r != ours.end();) {
    if (r->kind == "free" && r->size < 0x18) {
      r = ours.erase(r);
      ++shortFree;
    } else {
      ++r;
    }
  }
  for (const std::string& message : peer.messages) {
    const bool noTopFile =
        message.find("not a single Volume Top File is found") != std::string::npos;
    const bool shortHeader =
        message.find("file header parsing failed with invalid size") != std::string::npos;
    if (shortHeader && shortFree != 0) {
      --shortFree;
      continue;
    }
    EXPECT_TRUE(noTopFile && !topFile) << "UEFIExtract: " << message;
  }
  std::vector<Reading> theirs = peer.readings;
  // A store's tail (fault-tolerant write space) is no variable: both stop at the store's end.
  ASSERT_FALSE(theirs.empty());
  size_t agreed = 0;
  for (; agreed < std::min(ours.size(), theirs.size()); ++agreed) {
    if (!(ours[agreed] == theirs[agreed])) {
      break;
    }
  }
  if (agreed < ours.size() || agreed < theirs.size()) {
    ADD_FAILURE() << "the map and UEFIExtract part at entry " << agreed << ":\n  map:        "
                  << (agreed < ours.size() ? Describe(ours[agreed]) : "(nothing)")
                  << "\n  UEFIExtract: "
                  << (agreed < theirs.size() ? Describe(theirs[agreed]) : "(nothing)");
  }
}

} // namespace tools
