// What --version prints: the project version, the source revision the build came from, a
// checksum of each register table and the build settings of the driver linked in, so two builds
// can be told apart or matched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct PwrPerfRegisterEntry;

namespace sim::tool {

// CRC-32 (the IEEE polynomial, as zip and Ethernet use) of every record's fields in order:
// port, offset (4 bytes, little-endian), high bit, low bit, value (4 bytes, little-endian).
uint32_t TableChecksum(const PwrPerfRegisterEntry* records, uint32_t count);

std::string VersionText(std::string_view toolName);

} // namespace sim::tool
