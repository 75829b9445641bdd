#include "tool/firmware/Walk.h"

#include "tool/firmware/Formats.h"

#include <algorithm>

namespace sim::firmware {

namespace {

void WalkNode(const Node& node, const uint8_t* container, std::vector<const Node*>& above,
              const std::function<void(const Visit&)>& visit) {
  visit(Visit{node, container, above});
  // Children sit in the node's own bytes, or in its decompressed data.
  const uint8_t* inside = node.content ? node.content->data() : container + node.offset;
  // Pushed after the visit, so `above` holds the ancestors without the node itself; the pop below
  // restores it for the next sibling.
  above.push_back(&node);
  for (const Node& child : node.children) {
    WalkNode(child, inside, above, visit);
  }
  above.pop_back();
}

} // namespace

void WalkImage(const std::vector<Node>& volumes, const Bytes& image,
               const std::function<void(const Visit&)>& visit) {
  std::vector<const Node*> above;
  for (const Node& volume : volumes) {
    WalkNode(volume, image.data(), above, visit);
  }
}

std::vector<Gap> Gaps(const std::vector<Node>& volumes, const Bytes& image) {
  std::vector<Gap> gaps;
  auto add = [&](size_t from, size_t to) {
    if (to <= from) {
      return;
    }
    Gap gap{from, to - from, std::nullopt};
    const auto begin = image.begin() + static_cast<ptrdiff_t>(from);
    const auto end = image.begin() + static_cast<ptrdiff_t>(to);
    for (const uint8_t erased : {uint8_t{0xFF}, uint8_t{0x00}}) {
      if (std::all_of(begin, end, [erased](uint8_t byte) { return byte == erased; })) {
        gap.erased = erased;
      }
    }
    gaps.push_back(gap);
  };
  size_t at = 0;
  for (const Node& volume : volumes) {
    add(at, volume.offset);
    at = volume.offset + volume.size;
  }
  add(at, image.size());
  return gaps;
}

std::vector<const Node*> FindDxeVolume(const std::vector<Node>& volumes, const Bytes& image) {
  std::vector<std::vector<const Node*>> found;
  size_t volumeCount = 0;
  WalkImage(volumes, image, [&](const Visit& at) {
    if (at.node.kind == NodeKind::Volume) {
      ++volumeCount;
      for (const Node& file : at.node.children) {
        if (file.type == file::TypeDxeCore && !file.Deleted()) {
          std::vector<const Node*> path = at.above;
          path.push_back(&at.node);
          found.push_back(std::move(path));
          break;
        }
      }
    }
  });
  if (found.empty()) {
    size_t outside = 0;
    for (const Gap& gap : Gaps(volumes, image)) {
      outside += gap.size;
    }
    throw FormatError("no volume holds a DXE_CORE file (" + std::to_string(volumeCount) +
                      " volumes searched, compressed sections opened" +
                      (outside != 0 ? "; " + Hex(outside) + " bytes lie in no volume" : "") +
                      "): not a DXE image");
  }
  if (found.size() > 1) {
    throw FormatError(std::to_string(found.size()) +
                      " volumes hold a DXE_CORE file; which one dispatches is not clear");
  }
  return found.front();
}

} // namespace sim::firmware
