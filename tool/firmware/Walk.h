// Visits a parsed image's nodes with the bytes each one sits in, so callers can read a file's
// bytes whatever compressed section holds it.
#pragma once

#include "tool/firmware/Tree.h"

#include <functional>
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

// The volume that holds the DXE core's file, with the nodes above it (outermost first); a
// FormatError when no volume or more than one does.
std::vector<const Node*> FindDxeVolume(const std::vector<Node>& volumes, const Bytes& image);

} // namespace sim::firmware
