// Reads firmware images as the dispatcher would: every header's checksum, length, alignment and
// state, every compressed section decompressed. Anything else is a FormatError saying where and
// what was found; nothing is skipped on a guess.
#pragma once

#include "tool/firmware/Tree.h"

#include <vector>

namespace sim::firmware {

// What a parse may take at most: nesting, and bytes out of decompression in all.
struct ParseLimits {
  size_t depth = 12;
  size_t decompressedBytes = 256u << 20;
};

// A flash image: volumes back to back from its start to its end.
std::vector<Node> ParseImage(const Bytes& image, const ParseLimits& limits = {});

// One volume at `offset` of `bytes`, no larger than `available`.
Node ParseVolume(const uint8_t* bytes, size_t available, size_t offset,
                 const ParseLimits& limits = {});

// A file on its own (a .ffs), stored for a volume of the given erase polarity.
Node ParseFile(const Bytes& file, bool erasePolarity, const ParseLimits& limits = {});

// The state bits as set, from the byte stored under the polarity.
inline uint8_t DecodeState(uint8_t stored, bool erasePolarity) {
  return erasePolarity ? static_cast<uint8_t>(~stored) : stored;
}

} // namespace sim::firmware
