// Which of an image's basic blocks its runs executed: the blocks as the decoder finds them
// (ImageCode.h), each marked once a run enters it, runs and whole suites merged by marking.
#pragma once

#include "model/image/ImageCode.h"

#include <optional>
#include <string>
#include <vector>

namespace sim::image {

struct BlockCoverage {
  std::vector<CodeBlock> blocks;
  std::vector<bool> executed;

  // Marks what `other` marked; false when it lists other blocks (another image).
  bool Merge(const BlockCoverage& other);
};

// The text form: `header` as a comment line, then a block a line: its image offset, its size and
// 1 when a run executed it, else 0 ("0x00001000 0x0012 1").
std::string FormatBlockCoverage(const BlockCoverage& coverage, const std::string& header);
// The blocks of such a text, its comment lines skipped; none for a line of another form.
std::optional<BlockCoverage> ParseBlockCoverage(const std::string& text);

} // namespace sim::image
