// The register file format: one `PORT OFFSET VALUE` per line, e.g. `0x03 0x00000011 0x80004000`;
// `#` starts a comment, blank lines are allowed.
#pragma once

#include "Board.h"
#include "Sideband.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim::tool {

// The records of `text`; on a malformed line, nothing and `error` = "NAME:LINE: what".
std::optional<std::vector<RegisterValue>>
ParseRegisters(const std::string& text, const std::string& name, std::string& error);

// One line per register, sorted by port then offset.
std::string FormatRegisters(const std::map<SidebandKey, uint32_t>& registers);

} // namespace sim::tool
