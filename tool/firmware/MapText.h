// The map of a parsed image as text: one line a volume, file and section, indented by nesting,
// each with its offset in its container and its size; a volume's free space after its files.
#pragma once

#include "tool/firmware/Tree.h"

#include <ostream>
#include <string>
#include <vector>

namespace sim::firmware {

void WriteMap(const std::vector<Node>& volumes, std::ostream& out);

// The totals the map's last line gives: volumes, files, compressed sections.
std::string MapTotals(const std::vector<Node>& volumes);

} // namespace sim::firmware
