#include "tool/firmware/Parse.h"

#include "tool/firmware/Formats.h"
#include "tool/firmware/Lzma.h"
#include "tool/firmware/Utf16.h"

#include <algorithm>

namespace sim::firmware {

namespace {

constexpr size_t BlockMapEntryBytes = 8;

// Where in the image a parse is, for messages: "volume 0x0 > file NAME at 0x78 > section at 0x18".
// A node that breaks its format gets what was found there; the reading of its children goes on
// where the node still says where they are.
class Parser {
public:
  explicit Parser(const ParseLimits& limits) : limits_(limits) {}

  Node Volume(const uint8_t* bytes, size_t available, size_t offset, const std::string& where,
              size_t depth);
  Node File(const uint8_t* volume, size_t end, size_t offset, bool erasePolarity,
            const std::string& where, size_t depth);
  // The sections from `begin` to `end` of `bytes` (offsets of the nodes are within `bytes`).
  std::vector<Node> Sections(const uint8_t* bytes, size_t begin, size_t end,
                             const std::string& where, size_t depth);

private:
  Node Section(const uint8_t* bytes, size_t offset, size_t end, const std::string& where,
               size_t depth);
  void VolumeFiles(Node& node, const uint8_t* at, const std::string& where, size_t depth);
  void GuidDefined(Node& node, const uint8_t* at, size_t headerBytes, const std::string& where,
                   size_t depth);
  // Marks the node with its first fault.
  static void Mark(Node& node, const std::string& where, const std::string& what) {
    if (!node.Damaged()) {
      node.where = where;
      node.damage = what;
    }
  }
  bool TooDeep(Node& node, size_t depth, const std::string& where) const {
    if (depth > limits_.depth) {
      Mark(node, where, "nested deeper than " + std::to_string(limits_.depth) + " levels");
      return true;
    }
    return false;
  }

  ParseLimits limits_;
  size_t decompressed_ = 0;
};

bool AllBytes(const uint8_t* at, size_t size, uint8_t value) {
  return std::all_of(at, at + size, [value](uint8_t byte) { return byte == value; });
}

std::string FoundBytes(const uint8_t* at, size_t size) {
  std::string text;
  for (size_t i = 0; i < std::min<size_t>(size, 8); ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X ", at[i]);
    text += pair;
  }
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

std::string DepexText(const uint8_t* at, size_t size) {
  std::string text;
  size_t i = 0;
  while (i < size) {
    const uint8_t op = at[i++];
    if (op == section::DepexPush || op == 0x00 || op == 0x01) {
      if (i + 16 > size) {
        return text + "(cut short)";
      }
      text += std::string(op == section::DepexPush ? "PUSH "
                          : op == 0                ? "BEFORE "
                                                   : "AFTER ") +
              Guid::At(at + i).Text() + " ";
      i += 16;
      continue;
    }
    static const char* const Names[] = {"",    "",     "",      "AND", "OR",
                                        "NOT", "TRUE", "FALSE", "END", "SOR"};
    if (op >= 3 && op <= 9) {
      text += std::string(Names[op]) + " ";
      continue;
    }
    return text + "(opcode " + Hex(op) + ")";
  }
  if (!text.empty()) {
    text.pop_back();
  }
  return text;
}

} // namespace

Node Parser::Volume(const uint8_t* bytes, size_t available, size_t offset,
                    const std::string& context, size_t depth) {
  const std::string where = context + "volume at " + Hex(offset);
  const uint8_t* at = bytes + offset;
  const size_t room = available - offset;
  Node node;
  node.kind = NodeKind::Volume;
  node.offset = offset;
  node.size = room;
  if (TooDeep(node, depth, context)) {
    return node;
  }
  if (room < volume::BlockMap + BlockMapEntryBytes ||
      Read32(at + volume::Signature) != volume::SignatureValue) {
    Mark(node, where,
         "no firmware volume signature '_FVH' (found " +
             FoundBytes(at + std::min(room, volume::Signature),
                        room > volume::Signature ? room - volume::Signature : 0) +
             " where it goes)");
    return node;
  }
  node.guid = Guid::At(at + volume::FileSystemGuid);
  const uint64_t length = Read64(at + volume::Length);
  const size_t headerLength = Read16(at + volume::HeaderLength);
  if (headerLength < volume::BlockMap + BlockMapEntryBytes || headerLength % 2 != 0 ||
      headerLength > room) {
    Mark(node, where,
         "header length " + std::to_string(headerLength) + " is not a volume header's");
    node.size = std::min(room, volume::BlockMap + BlockMapEntryBytes);
    return node;
  }
  node.headerBytes = headerLength;
  if (length > room || length < headerLength) {
    // What is there is read: the image may be cut short.
    Mark(node, where, "length " + Hex(length) + " does not fit the " + Hex(room) + " bytes there");
    node.size = length < headerLength ? headerLength : room;
  } else {
    node.size = static_cast<size_t>(length);
  }
  if (Sum16(at, headerLength) != 0) {
    Mark(node, where,
         "header checksum wrong (the header's words sum to " + Hex(Sum16(at, headerLength)) +
             ", not 0)");
  }
  if (at[volume::Revision] != volume::RevisionValue) {
    Mark(node, where, "revision " + std::to_string(at[volume::Revision]) + ", expected 2");
  }
  uint64_t mapped = 0;
  for (size_t entry = volume::BlockMap;; entry += BlockMapEntryBytes) {
    if (entry + BlockMapEntryBytes > headerLength) {
      Mark(node, where, "block map without its closing zero entry");
      break;
    }
    const uint64_t blocks = Read32(at + entry);
    const uint64_t blockLength = Read32(at + entry + 4);
    if (blocks == 0 && blockLength == 0) {
      if (mapped != length) {
        Mark(node, where,
             "block map covers " + Hex(mapped) + " bytes, the volume is " + Hex(length));
      }
      break;
    }
    mapped += blocks * blockLength;
  }
  const uint32_t attributes = Read32(at + volume::Attributes);
  node.erasePolarity = (attributes & volume::ErasePolarity) != 0;
  size_t filesStart = headerLength;
  if (const size_t ext = Read16(at + volume::ExtHeaderOffset); ext != 0) {
    if (ext < headerLength || ext + volume::ExtHeaderSize + 4 > node.size) {
      Mark(node, where, "extended header at " + Hex(ext) + " lies outside the volume");
      return node;
    }
    node.volumeName = Guid::At(at + ext + volume::ExtHeaderName);
    const size_t extSize = Read32(at + ext + volume::ExtHeaderSize);
    if (extSize < volume::ExtHeaderSize + 4 || ext + extSize > node.size) {
      Mark(node, where, "extended header of " + std::to_string(extSize) + " bytes does not fit");
      return node;
    }
    filesStart = ext + extSize;
  }
  node.headerBytes = std::min(AlignUp(filesStart, volume::FileAlignment), node.size);
  if (node.guid == guids::NvData) {
    return node; // a variable store, read by its own reader
  }
  if (!(node.guid == guids::FileSystem2) && !(node.guid == guids::FileSystem3)) {
    Mark(node, where, "file system " + node.guid.Text() + " is not one of FFS files");
    return node;
  }
  VolumeFiles(node, at, where, depth);
  return node;
}

// The files from the volume's header on, up to its free space; a file whose size cannot be
// trusted ends the list, as nothing says where the next one starts.
void Parser::VolumeFiles(Node& node, const uint8_t* at, const std::string& where, size_t depth) {
  const uint8_t erased = node.erasePolarity ? 0xFF : 0x00;
  // A file can count on its data's boundary only as far as its volume is aligned.
  const size_t alignment = size_t{1}
                           << ((Read32(at + volume::Attributes) >> volume::AlignmentShift) &
                               volume::AlignmentMask);
  size_t cursor = node.headerBytes;
  while (cursor + file::HeaderBytes <= node.size) {
    if (AllBytes(at + cursor, file::HeaderBytes, erased)) {
      break;
    }
    Node child = File(at, node.size, cursor, node.erasePolarity, where + " > ", depth + 1);
    if (const size_t wanted = FileDataAlignment(child.attributes); wanted > alignment) {
      Mark(child, where + " > file " + child.guid.Text() + " at " + Hex(cursor),
           "its data asks for a " + Hex(wanted) + "-byte boundary, its volume is aligned to " +
               Hex(alignment));
    }
    cursor = AlignUp(cursor + child.size, volume::FileAlignment);
    node.children.push_back(std::move(child));
  }
  node.freeOffset = std::min(cursor, node.size);
  node.freeBytes = node.size - node.freeOffset;
  if (!AllBytes(at + node.freeOffset, node.freeBytes, erased)) {
    const size_t used =
        static_cast<size_t>(std::find_if(at + node.freeOffset, at + node.size,
                                         [erased](uint8_t b) { return b != erased; }) -
                            at);
    Mark(node, where,
         "data at " + Hex(used) + " after the free space that starts at " + Hex(node.freeOffset) +
             " (a dispatcher stops at free space and never sees it)");
  }
}

Node Parser::File(const uint8_t* volume, size_t end, size_t offset, bool erasePolarity,
                  const std::string& context, size_t depth) {
  const uint8_t* at = volume + offset;
  Node node;
  node.kind = NodeKind::File;
  node.offset = offset;
  node.size = end - offset;
  node.guid = Guid::At(at + file::Name);
  node.type = at[file::Type];
  node.attributes = at[file::Attributes];
  const std::string where = context + "file " + node.guid.Text() + " at " + Hex(offset);
  if (TooDeep(node, depth, context)) {
    return node;
  }
  const bool large = (node.attributes & file::AttributeLargeFile) != 0;
  const size_t headerBytes = large ? file::LargeHeaderBytes : file::HeaderBytes;
  if (offset + headerBytes > end) {
    Mark(node, where, "header runs past the volume's end");
    return node;
  }
  const uint64_t size = large ? Read64(at + file::ExtendedSize) : Read24(at + file::Size);
  if (size < headerBytes || size > end - offset) {
    // The rest of the volume is this file's: nothing says where the next one starts.
    Mark(node, where, "size " + Hex(size) + " does not fit (" + Hex(end - offset) + " bytes left)");
    return node;
  }
  node.size = static_cast<size_t>(size);
  node.headerBytes = headerBytes;
  const uint8_t stored = at[file::State];
  node.state = DecodeState(stored, erasePolarity);
  const uint8_t state = node.state & static_cast<uint8_t>(~file::StateDeleted);
  if (state != file::StateValid && state != (file::StateValid | file::StateMarkedForUpdate)) {
    Mark(node, where,
         "state byte " + Hex(stored) + " is not a complete file's (bits set " + Hex(node.state) +
             " under erase polarity " + (erasePolarity ? "1" : "0") + "; a complete file has " +
             Hex(file::StateValid) + ")");
  }
  const uint8_t headerSum =
      static_cast<uint8_t>(Sum8(at, headerBytes) - stored - at[file::DataChecksum]);
  if (headerSum != 0) {
    Mark(node, where, "header checksum wrong (the header sums to " + Hex(headerSum) + ", not 0)");
  }
  const uint8_t dataChecksum = at[file::DataChecksum];
  if ((node.attributes & file::AttributeChecksum) != 0) {
    const uint8_t sum =
        static_cast<uint8_t>(Sum8(at + headerBytes, node.size - headerBytes) + dataChecksum);
    if (sum != 0) {
      Mark(node, where, "data checksum wrong (the data and its checksum sum to " + Hex(sum) + ")");
    }
  } else if (dataChecksum != file::FixedDataChecksum) {
    Mark(node, where, "data checksum " + Hex(dataChecksum) + " where a file without one has 0xAA");
  }
  if (node.type != file::TypeRaw && node.type != file::TypePad && !node.Deleted()) {
    node.children = Sections(at, headerBytes, node.size, where + " > ", depth + 1);
    for (const Node& section : node.children) {
      if (section.type == section::TypeUserInterface && node.name.empty()) {
        node.name = section.name;
      }
    }
  }
  return node;
}

std::vector<Node> Parser::Sections(const uint8_t* bytes, size_t begin, size_t end,
                                   const std::string& where, size_t depth) {
  std::vector<Node> sections;
  size_t cursor = begin;
  while (cursor < end) {
    Node section = Section(bytes, cursor, end, where, depth);
    cursor = AlignUp(cursor + section.size, section::Alignment);
    sections.push_back(std::move(section));
  }
  return sections;
}

Node Parser::Section(const uint8_t* bytes, size_t offset, size_t end, const std::string& context,
                     size_t depth) {
  const std::string where = context + "section at " + Hex(offset);
  Node node;
  node.kind = NodeKind::Section;
  node.offset = offset;
  node.size = end - offset; // until its header says otherwise: the rest
  if (TooDeep(node, depth, context)) {
    return node;
  }
  if (end - offset < section::HeaderBytes) {
    Mark(node, where, std::to_string(end - offset) + " bytes left, too few for a section header");
    return node;
  }
  const uint8_t* at = bytes + offset;
  node.type = at[3];
  size_t size = Read24(at);
  size_t headerBytes = section::HeaderBytes;
  if (size == section::LargeSizeMark) {
    if (end - offset < section::LargeHeaderBytes) {
      Mark(node, where, "a large section's header runs past the end");
      return node;
    }
    size = Read32(at + section::HeaderBytes);
    headerBytes = section::LargeHeaderBytes;
  }
  if (size < headerBytes || size > end - offset) {
    Mark(node, where, "size " + Hex(size) + " does not fit (" + Hex(end - offset) + " bytes left)");
    return node;
  }
  node.size = size;
  node.headerBytes = headerBytes;
  const uint8_t* data = at + headerBytes;
  const size_t dataBytes = size - headerBytes;
  const std::string inside = where + " > ";
  switch (node.type) {
  case section::TypeGuidDefined:
    GuidDefined(node, at, headerBytes, where, depth);
    break;
  case section::TypeCompression:
    if (dataBytes < 5) {
      Mark(node, where, "compression section without its header");
    } else if (data[4] != 0) {
      node.detail = "compressed (type " + std::to_string(data[4]) + "), not opened";
    } else {
      node.children = Sections(at, headerBytes + 5, size, inside, depth + 1);
    }
    break;
  case section::TypeVolumeImage:
    node.children.push_back(Volume(at, size, headerBytes, inside, depth + 1));
    if (node.children.back().size != dataBytes) {
      Mark(node, where,
           "the volume inside is " + Hex(node.children.back().size) + " bytes, the section holds " +
               Hex(dataBytes));
    }
    break;
  case section::TypeUserInterface:
    node.name = FromUtf16(data, dataBytes);
    break;
  case section::TypeVersion:
    if (dataBytes >= 2) {
      node.name = FromUtf16(data + 2, dataBytes - 2);
      node.detail = "build " + std::to_string(Read16(data));
    }
    break;
  case section::TypeDxeDepex:
  case section::TypePeiDepex:
  case section::TypeMmDepex:
    node.detail = DepexText(data, dataBytes);
    break;
  case section::TypeDisposable:
  case section::TypePe32:
  case section::TypePic:
  case section::TypeTe:
  case section::TypeCompatibility16:
  case section::TypeFreeformSubtype:
  case section::TypeRaw:
    break;
  default:
    Mark(node, where, "unknown section type " + Hex(node.type));
  }
  return node;
}

void Parser::GuidDefined(Node& node, const uint8_t* at, size_t headerBytes,
                         const std::string& where, size_t depth) {
  if (node.size < headerBytes + section::GuidDefinedBytes) {
    Mark(node, where, "GUID-defined section too short for its header");
    return;
  }
  const uint8_t* header = at + headerBytes;
  node.guid = Guid::At(header + section::GuidDefinedGuid);
  const size_t dataOffset = Read16(header + section::GuidDefinedDataOffset);
  const uint16_t attributes = Read16(header + section::GuidDefinedAttributes);
  if (dataOffset < headerBytes + section::GuidDefinedBytes || dataOffset > node.size) {
    Mark(node, where, "GUID-defined section's data offset " + Hex(dataOffset) + " is outside it");
    return;
  }
  const std::string inside = where + " > ";
  if (node.guid == guids::LzmaSection) {
    const size_t room = limits_.decompressedBytes - decompressed_;
    Bytes content;
    try {
      content = LzmaDecompress(at + dataOffset, node.size - dataOffset, room);
    } catch (const FormatError& error) {
      Mark(node, where, error.what());
      return;
    }
    decompressed_ += content.size();
    node.detail = "LZMA, " + Hex(content.size()) + " bytes decompressed";
    auto shared = std::make_shared<const Bytes>(std::move(content));
    node.children = Sections(shared->data(), 0, shared->size(), inside, depth + 1);
    node.content = std::move(shared);
  } else if ((attributes & section::GuidProcessingRequired) == 0) {
    node.children = Sections(at, dataOffset, node.size, inside, depth + 1);
  } else {
    node.detail = "needs processing we do not do, not opened";
  }
}

namespace {

void CollectDamage(const Node& node, std::vector<const Node*>& found) {
  if (node.Damaged()) {
    found.push_back(&node);
  }
  for (const Node& child : node.children) {
    CollectDamage(child, found);
  }
}

// A FormatError for the node's first damaged node: where it is and what was found.
void RefuseDamage(const Node& node) {
  std::vector<const Node*> found;
  CollectDamage(node, found);
  if (!found.empty()) {
    throw FormatError(found.front()->where + ": " + found.front()->damage);
  }
}

} // namespace

std::vector<Node> ReadImage(const Bytes& image, const ParseLimits& limits) {
  Parser parser(limits);
  std::vector<Node> volumes;
  size_t offset = 0;
  while (offset + volume::Signature + 4 <= image.size()) {
    if (Read32(image.data() + offset + volume::Signature) != volume::SignatureValue) {
      offset += VolumeSearchStep;
      continue;
    }
    volumes.push_back(parser.Volume(image.data(), image.size(), offset, "", 0));
    offset = AlignUp(offset + std::max<size_t>(volumes.back().size, 1), VolumeSearchStep);
  }
  return volumes;
}

std::vector<Node> ParseImage(const Bytes& image, const ParseLimits& limits) {
  std::vector<Node> volumes = ReadImage(image, limits);
  if (volumes.empty()) {
    throw FormatError(image.empty() ? "an empty file, no firmware volume"
                                    : "no firmware volume (no signature '_FVH' on any " +
                                          std::to_string(VolumeSearchStep) + "-byte boundary)");
  }
  for (const Node& volume : volumes) {
    RefuseDamage(volume);
  }
  return volumes;
}

Node ParseVolume(const uint8_t* bytes, size_t available, size_t offset, const ParseLimits& limits) {
  Parser parser(limits);
  Node node = parser.Volume(bytes, available, offset, "", 0);
  RefuseDamage(node);
  return node;
}

Node ParseFile(const Bytes& file, bool erasePolarity, const ParseLimits& limits) {
  Parser parser(limits);
  if (file.size() < file::HeaderBytes) {
    throw FormatError("file of " + std::to_string(file.size()) +
                      " bytes, shorter than a file header");
  }
  Node node = parser.File(file.data(), file.size(), 0, erasePolarity, "", 0);
  RefuseDamage(node);
  if (node.size != file.size()) {
    throw FormatError("file " + node.guid.Text() + ": its header says " + Hex(node.size) +
                      " bytes, the file has " + Hex(file.size()));
  }
  return node;
}

std::vector<const Node*> DamagedNodes(const std::vector<Node>& nodes) {
  std::vector<const Node*> found;
  for (const Node& node : nodes) {
    CollectDamage(node, found);
  }
  return found;
}

} // namespace sim::firmware
