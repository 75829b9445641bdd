/*
 * Fills a table of longest common subsequence lengths for records against lines, then walks it
 * back from the far corner to recover one alignment.
 */
#include "tool/check/Alignment.h"

#include "tool/tables/Tables.h"

#include <algorithm>

namespace sim::check {

std::vector<size_t> Aligner::Align(std::span<const tables::Record> records,
                                   std::span<const tables::Record> lines, Match same) {
  const size_t n = records.size();
  // Lines past the cap stay NotAligned in the result. The cap also keeps each length within
  // uint16_t.
  const size_t m = std::min(lines.size(), MaxLines);
  const size_t width = m + 1;
  lengths_.assign((n + 1) * width, 0);
  auto at = [&](size_t i, size_t j) -> uint16_t& { return lengths_[i * width + j]; };
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      at(i, j) = same(records[i - 1], lines[j - 1]) ? static_cast<uint16_t>(at(i - 1, j - 1) + 1)
                                                    : std::max(at(i - 1, j), at(i, j - 1));
    }
  }
  std::vector<size_t> aligned(lines.size(), NotAligned);
  // Walking back from the end, a later line is given up first whenever that costs nothing.
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    if (at(i, j - 1) == at(i, j)) {
      --j;
    } else if (at(i - 1, j) == at(i, j)) {
      --i;
    } else {
      aligned[j - 1] = i - 1;
      --i;
      --j;
    }
  }
  return aligned;
}

} // namespace sim::check
