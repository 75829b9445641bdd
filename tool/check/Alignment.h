// A run's record lines against a table, aligned as a longest common subsequence: the largest
// set of lines that show records in table order.
#pragma once

#include "tool/tables/Tables.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim::check {

constexpr size_t NotAligned = SIZE_MAX;

class Aligner {
public:
  // At most this many lines at once: the work and the memory are records x lines.
  static constexpr size_t MaxLines = 4096;

  // For each line (at most MaxLines), the index of the record it aligns with, or NotAligned.
  // Of equally long alignments it takes the one that uses the earliest lines, so a doubled
  // line's second copy is the one left over.
  // `same` says which line shows which record: the same field (a line whose value is not the
  // table's is still that record's line) or the same record exactly.
  using Match = bool (*)(const tables::Record&, const tables::Record&);
  std::vector<size_t> Align(std::span<const tables::Record> records,
                            std::span<const tables::Record> lines, Match same = tables::SameField);

private:
  std::vector<uint16_t> lengths_; // (records + 1) x (lines + 1), kept between runs
};

} // namespace sim::check
