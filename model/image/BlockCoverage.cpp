#include "model/image/BlockCoverage.h"

#include <cstdio>
#include <sstream>

namespace sim::image {

bool BlockCoverage::Merge(const BlockCoverage& other) {
  if (blocks.empty()) {
    *this = other;
    return true;
  }
  if (other.blocks.size() != blocks.size()) {
    return false;
  }
  for (size_t block = 0; block < blocks.size(); ++block) {
    if (other.blocks[block].rva != blocks[block].rva ||
        other.blocks[block].size != blocks[block].size) {
      return false;
    }
  }
  for (size_t block = 0; block < blocks.size(); ++block) {
    executed[block] = executed[block] || other.executed[block];
  }
  return true;
}

std::string FormatBlockCoverage(const BlockCoverage& coverage, const std::string& header) {
  std::string text = "# " + header + "\n";
  char line[40];
  for (size_t block = 0; block < coverage.blocks.size(); ++block) {
    std::snprintf(line, sizeof line, "0x%08X 0x%04X %d\n", coverage.blocks[block].rva,
                  coverage.blocks[block].size, coverage.executed[block] ? 1 : 0);
    text += line;
  }
  return text;
}

std::optional<BlockCoverage> ParseBlockCoverage(const std::string& text) {
  BlockCoverage coverage;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    unsigned rva = 0, size = 0, ran = 0;
    char rest = 0;
    if (std::sscanf(line.c_str(), "0x%x 0x%x %u %c", &rva, &size, &ran, &rest) != 3 || ran > 1) {
      return std::nullopt;
    }
    coverage.blocks.push_back({rva, size});
    coverage.executed.push_back(ran == 1);
  }
  return coverage;
}

} // namespace sim::image
