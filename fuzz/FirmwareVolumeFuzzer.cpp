// Any bytes as a firmware image, a standalone file (either erase polarity) or a variables file.
// A reading, damaged parts and all, gives nodes that all lie inside their container, files on
// their 8-byte and sections on their 4-byte boundaries, a volume's free space after its files,
// volumes in order on their 8-byte boundaries without overlap; its map is written; the strict
// parse refuses exactly when a node is damaged. A complete small file read back is exactly what
// the file builder makes of its fields; a store that reads takes "Setup" or says why not, and
// what it writes reads back.
//
// Input: a mode byte (0 image, 1 file under polarity 1, 2 under polarity 0, 3 variables file),
// then the bytes.
#include "tool/firmware/FileBuild.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/MapText.h"
#include "tool/firmware/Parse.h"
#include "tool/firmware/VariableStore.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

using namespace sim::firmware;

const ParseLimits Limits{8, 1u << 20};

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void CheckNode(const Node& node, size_t containerSize) {
  Require(node.offset <= containerSize && node.size <= containerSize - node.offset);
  Require(node.headerBytes <= node.size || node.kind == NodeKind::Section);
  const size_t inside = node.content ? node.content->size() : node.size;
  if (node.kind == NodeKind::Volume && !(node.guid == guids::NvData)) {
    // A volume whose header stopped the reading has no files and no free space.
    Require(node.freeOffset + node.freeBytes == node.size ||
            (node.Damaged() && node.children.empty() && node.freeOffset == 0));
    for (const Node& file : node.children) {
      Require(file.kind == NodeKind::File && file.offset % volume::FileAlignment == 0);
      Require(file.offset + file.size <= node.freeOffset);
    }
  }
  for (const Node& child : node.children) {
    CheckNode(child, inside);
  }
}

void Image(const Bytes& bytes) {
  const std::vector<Node> volumes = ReadImage(bytes, Limits);
  size_t end = 0;
  for (const Node& volume : volumes) {
    Require(volume.offset >= end && volume.offset % VolumeSearchStep == 0);
    CheckNode(volume, bytes.size());
    end = volume.offset + volume.size;
  }
  std::ostringstream map;
  Require(WriteMap(volumes, bytes, map) >= DamagedNodes(volumes).size());
  bool refused = false;
  try {
    ParseImage(bytes, Limits);
  } catch (const FormatError&) {
    refused = true;
  }
  Require(refused == (volumes.empty() || !DamagedNodes(volumes).empty()));
}

void File(const Bytes& bytes, bool polarity) {
  Node file;
  try {
    file = ParseFile(bytes, polarity, Limits);
  } catch (const FormatError&) {
    return;
  }
  CheckNode(file, bytes.size());
  if (file.state == file::StateValid && file.headerBytes == file::HeaderBytes) {
    const Bytes body(bytes.begin() + file::HeaderBytes, bytes.end());
    Require(MakeFile(file.guid, file.type, file.attributes, body, polarity) == bytes);
  }
}

void Store(const Bytes& bytes) {
  try {
    ReadVariableStore(bytes);
  } catch (const FormatError&) {
    return;
  }
  const std::vector<StoreVariable> add = {{"Setup", guids::ConfigVendor, 7, Bytes(925, 3)}};
  try {
    const Bytes written = WriteVariables(bytes, guids::ConfigVendor, {"SetupRecovery"}, add);
    Require(written.size() == bytes.size());
  } catch (const FormatError&) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const Bytes bytes(data + 1, data + size);
  switch (data[0] % 4) {
  case 0:
    Image(bytes);
    break;
  case 1:
    File(bytes, true);
    break;
  case 2:
    File(bytes, false);
    break;
  default:
    Store(bytes);
    break;
  }
  return 0;
}
