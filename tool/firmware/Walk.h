// Visits a parsed image's nodes with the bytes each one sits in, so callers can read a file's
// bytes whatever compressed section holds it.
#pragma once

#include "tool/firmware/Tree.h"

#include <functional>
#include <optional>
#include <vector>

namespace sim::firmware {

// A node on its way down from the image: its container's bytes (the node starts at
// node.offset there) and the nodes above it, outermost first.
struct Visit {
  const Node& node;
  const uint8_t* container;
  const std::vector<const Node*>& above;
};

void WalkImage(const std::vector<Node>& volumes, const Bytes& image,
               const std::function<void(const Visit&)>& visit);

// A stretch of a flash image that no volume covers (a reset vector's branch, padding).
struct Gap {
  size_t offset = 0;
  size_t size = 0;
  std::optional<uint8_t> erased; // the byte it holds throughout, 0xFF or 0x00; none: data
};
std::vector<Gap> Gaps(const std::vector<Node>& volumes, const Bytes& image);

// The volume that holds the DXE core's file, with the nodes above it (outermost first); a
// FormatError when no volume or more than one does.
std::vector<const Node*> FindDxeVolume(const std::vector<Node>& volumes, const Bytes& image);

} // namespace sim::firmware
