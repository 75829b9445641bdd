// Reads firmware images as the dispatcher would: every header's checksum, length, alignment and
// state, every compressed section decompressed. A node that breaks its format is marked with
// where and what was found, and the reading goes on where the format still says where the next
// node is; the strict readings refuse any such node with a FormatError. Nothing is skipped on a
// guess.
#pragma once

#include "tool/firmware/Tree.h"

#include <vector>

namespace sim::firmware {

// What a parse may take at most: nesting, and bytes out of decompression in all.
struct ParseLimits {
  size_t depth = 12;
  size_t decompressedBytes = 256u << 20;
};

// A volume's header starts on this boundary of a flash image (its fields are 64-bit).
constexpr size_t VolumeSearchStep = 8;

// A flash image read as far as it parses: every volume wherever it sits, the bytes between them
// left out; damaged nodes marked. Empty when no volume signature is found.
std::vector<Node> ReadImage(const Bytes& image, const ParseLimits& limits = {});

// The same, refused unless it holds a volume and every node is sound.
std::vector<Node> ParseImage(const Bytes& image, const ParseLimits& limits = {});

// One volume at `offset` of `bytes`, no larger than `available`; refused when damaged.
Node ParseVolume(const uint8_t* bytes, size_t available, size_t offset,
                 const ParseLimits& limits = {});

// A file on its own (a .ffs), stored for a volume of the given erase polarity; refused when
// damaged.
Node ParseFile(const Bytes& file, bool erasePolarity, const ParseLimits& limits = {});

// The damaged nodes, in the order of the image.
std::vector<const Node*> DamagedNodes(const std::vector<Node>& nodes);

// The state bits as set, from the byte stored under the polarity.
inline uint8_t DecodeState(uint8_t stored, bool erasePolarity) {
  return erasePolarity ? static_cast<uint8_t>(~stored) : stored;
}

} // namespace sim::firmware
