// The machine a file's image is built for, from the header of its first PE32 or TE section
// (through any section that holds sections): what tells a firmware of one architecture from
// another's.
#pragma once

#include "tool/firmware/Tree.h"

#include <optional>
#include <string>

namespace sim::firmware {

// `file` is a file node whose bytes start at `bytes`; none when it holds no image whose header
// reads.
std::optional<uint16_t> FileMachine(const Node& file, const uint8_t* bytes);

// "x64 (machine 0x8664)", "IA32 (machine 0x14C)".
std::string MachineName(uint16_t machine);

} // namespace sim::firmware
