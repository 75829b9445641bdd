// The map of a read image as text: one line a volume, file and section, indented by nesting, each
// with its offset in its container and its size; a volume's free space after its files; the bytes
// no volume covers; a variable store's variables; each damaged part marked with what was found;
// the totals last.
#pragma once

#include "tool/firmware/Tree.h"

#include <ostream>
#include <vector>

namespace sim::firmware {

// The number of damaged parts marked (nodes, and variable stores that do not read).
size_t WriteMap(const std::vector<Node>& volumes, const Bytes& image, std::ostream& out);

} // namespace sim::firmware
