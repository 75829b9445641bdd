#include "tool/firmware/Insert.h"

#include "tool/firmware/FileBuild.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/ImageMachine.h"
#include "tool/firmware/Lzma.h"
#include "tool/firmware/Parse.h"
#include "tool/firmware/Walk.h"

#include <algorithm>
#include <map>

namespace sim::firmware {

namespace {

Bytes Slice(const uint8_t* at, size_t offset, size_t size) {
  return Bytes(at + offset, at + offset + size);
}

// A section list with the child at `index` replaced; the sections after it follow at their
// boundaries. `bytes` holds the list from `begin`; the result starts there too.
Bytes Relay(const uint8_t* bytes, size_t begin, const std::vector<Node>& sections, size_t index,
            const Bytes& replacement) {
  // Everything before the child is kept as it was. If a 10-byte section at the start grows to 13
  // bytes, the next one moves from 12 to 16. Bytes after the last section are not carried over.
  Bytes out(bytes + begin, bytes + sections[index].offset);
  out.insert(out.end(), replacement.begin(), replacement.end());
  for (size_t i = index + 1; i < sections.size(); ++i) {
    out.resize(AlignUp(out.size(), section::Alignment), 0);
    const Node& next = sections[i];
    out.insert(out.end(), bytes + next.offset, bytes + next.offset + next.size);
  }
  return out;
}

// The header keeps its form, since fields and data after it are placed by its length. A large
// header already holds the 24-bit mark, so only its 32-bit size is written.
void SetSectionSize(Bytes& section, size_t headerBytes) {
  if (headerBytes == section::LargeHeaderBytes) {
    WriteLe(section.data() + section::HeaderBytes, section.size(), 4);
  } else if (section.size() >= section::LargeSizeMark) {
    throw FormatError("the rebuilt section is " + Hex(section.size()) +
                      " bytes, too large for its header's 24-bit size");
  } else {
    WriteLe(section.data(), section.size(), 3);
  }
}

// Rebuilds by recursion: each level asks for its child's new bytes, then fits them into its own.
// It holds references, so the path and the new volume must outlive it.
struct Rebuilder {
  const std::vector<const Node*>& path;
  const Bytes& newVolume;

  // The new bytes of path[level], whose old bytes are at `bytes`.
  Bytes Level(size_t level, const uint8_t* bytes, bool erasePolarity) const {
    const Node& node = *path[level];
    if (level + 1 == path.size()) {
      return newVolume;
    }
    const Node& child = *path[level + 1];
    // The path points into the children vectors themselves, so the difference of addresses is the
    // index; a copied node would break this.
    const size_t index = static_cast<size_t>(&child - node.children.data());
    const uint8_t* inside = node.content ? node.content->data() : bytes;
    // A volume sets the polarity for what lies in it, down to the next nested volume.
    const bool polarity = node.kind == NodeKind::Volume ? node.erasePolarity : erasePolarity;
    const Bytes newChild = Level(level + 1, inside + child.offset, polarity);
    switch (node.kind) {
    case NodeKind::Volume:
      return InVolume(node, bytes, index, newChild);
    case NodeKind::File: {
      const Bytes body = Relay(bytes, node.headerBytes, node.children, index, newChild);
      // The large-file bit is cleared because the file writer decides it afresh from the new size.
      return MakeFile(node.guid, node.type,
                      static_cast<uint8_t>(node.attributes & ~file::AttributeLargeFile), body,
                      erasePolarity);
    }
    case NodeKind::Section:
      return InSection(node, bytes, index, newChild);
    }
    return {};
  }

  static Bytes InVolume(const Node& volume, const uint8_t* bytes, size_t index,
                        const Bytes& newFile) {
    const Node& old = volume.children[index];
    Bytes out(bytes, bytes + volume.size);
    // At equal size the neighbours keep their offsets, so the file's position among them does not
    // matter.
    if (newFile.size() == old.size) {
      std::copy(newFile.begin(), newFile.end(), out.begin() + static_cast<ptrdiff_t>(old.offset));
      return out;
    }
    if (index + 1 != volume.children.size()) {
      throw FormatError("volume at " + Hex(volume.offset) + ": the file " + old.guid.Text() +
                        " changes size and " + std::to_string(volume.children.size() - index - 1) +
                        " files follow it; moving them is not done");
    }
    if (old.offset + newFile.size() > volume.size) {
      throw FormatError("volume at " + Hex(volume.offset) + ": the rebuilt file " +
                        old.guid.Text() + " is " + Hex(newFile.size()) + " bytes, only " +
                        Hex(volume.size - old.offset) + " fit there");
    }
    // Erasing to the volume's end first keeps the tail of a longer old file from lying in the free
    // space.
    std::fill(out.begin() + static_cast<ptrdiff_t>(old.offset), out.end(),
              volume.erasePolarity ? 0xFF : 0x00);
    std::copy(newFile.begin(), newFile.end(), out.begin() + static_cast<ptrdiff_t>(old.offset));
    return out;
  }

  static Bytes InSection(const Node& node, const uint8_t* bytes, size_t index,
                         const Bytes& newChild) {
    if (node.type == section::TypeVolumeImage) {
      // The volume rebuild keeps the volume's length, so a difference here means that rule was
      // broken.
      if (newChild.size() != node.size - node.headerBytes) {
        throw FormatError("a volume changed size inside its section");
      }
      Bytes out(bytes, bytes + node.headerBytes);
      out.insert(out.end(), newChild.begin(), newChild.end());
      return out;
    }
    if (node.type == section::TypeGuidDefined && node.content) {
      const Bytes content = Relay(node.content->data(), 0, node.children, index, newChild);
      const Bytes packed = LzmaCompress(content);
      // The data offset counts from the section's start, so the copy keeps the common header, the
      // GUID fields and anything else before the compressed data.
      const size_t dataOffset = Read16(bytes + node.headerBytes + section::GuidDefinedDataOffset);
      Bytes out(bytes, bytes + dataOffset);
      out.insert(out.end(), packed.begin(), packed.end());
      SetSectionSize(out, node.headerBytes);
      return out;
    }
    throw FormatError("a " + SectionTypeName(node.type) +
                      " section lies on the way to the DXE volume; rebuilding one is not done");
  }
};

// The offset of the file's first PE32 image within the file, if it has one.
std::optional<size_t> ImageOffset(const Node& file) {
  for (const Node& section : file.children) {
    if (section.type == section::TypePe32) {
      return section.offset + section.headerBytes;
    }
  }
  return std::nullopt;
}

// Where in the volume the file may go: right after the last file, or past a pad file of at
// least a header's size, so that its image and data land on their boundaries.
size_t Placement(size_t freeOffset, const Node& file) {
  const size_t dataAlignment = FileDataAlignment(file.attributes);
  const std::optional<size_t> image = ImageOffset(file);
  auto fits = [&](size_t at) {
    return (at + file.headerBytes) % dataAlignment == 0 &&
           (!image || (at + *image) % ImageAlignment == 0);
  };
  if (fits(freeOffset)) {
    return freeOffset;
  }
  const size_t limit = freeOffset + file::HeaderBytes + std::max(dataAlignment, ImageAlignment);
  for (size_t at = freeOffset + file::HeaderBytes; at <= limit; at += volume::FileAlignment) {
    if (fits(at)) {
      return at;
    }
  }
  // An image that no 8-byte placement aligns (the file puts it off its own 8-byte grid): the
  // data alignment alone then.
  for (size_t at = freeOffset; at <= limit; at += volume::FileAlignment) {
    if ((at + file.headerBytes) % dataAlignment == 0 &&
        (at == freeOffset || at >= freeOffset + file::HeaderBytes)) {
      return at;
    }
  }
  throw FormatError("no placement meets the file's data alignment of " + Hex(dataAlignment));
}

// The bytes of every file of every volume, by name, for comparing two images.
std::multimap<std::string, Bytes> FileContents(const std::vector<Node>& volumes,
                                               const Bytes& image) {
  // Names can repeat across volumes, hence the multimap. Pad files and files holding volumes are
  // left out because an insertion may rightly change them.
  std::multimap<std::string, Bytes> files;
  WalkImage(volumes, image, [&](const Visit& at) {
    if (at.node.kind == NodeKind::File && at.node.type != file::TypePad &&
        at.node.type != file::TypeVolumeImage) {
      files.emplace(at.node.guid.Text(), Slice(at.container, at.node.offset, at.node.size));
    }
  });
  return files;
}

// A driver for another machine than the DXE core's would never start: refused, naming both.
void CheckMachine(const Node& dxe, const uint8_t* volume, const Node& file, const uint8_t* bytes) {
  const std::optional<uint16_t> driver = FileMachine(file, bytes);
  if (!driver) {
    return; // no image in the file: nothing to run, nothing to compare
  }
  for (const Node& core : dxe.children) {
    if (core.type != file::TypeDxeCore || core.Deleted()) {
      continue;
    }
    const std::optional<uint16_t> machine = FileMachine(core, volume + core.offset);
    if (machine && *machine != *driver) {
      throw FormatError("the file's image is for " + MachineName(*driver) +
                        ", the image's DXE core for " + MachineName(*machine) +
                        ": a firmware of another architecture would never start it");
    }
  }
}

} // namespace

bool FileStoredPolarity(const Bytes& file) {
  // Decided by the state byte alone; the parse then reports anything else wrong with the file.
  if (file.size() > file::State) {
    const uint8_t stored = file[file::State];
    auto complete = [](uint8_t state) {
      // The update and deleted marks are ignored, so a file carrying them still shows its
      // polarity.
      return (state & ~(file::StateMarkedForUpdate | file::StateDeleted)) == file::StateValid;
    };
    // A stored 0xF8 is 0x07 inverted and means polarity 1; a stored 0x07 means polarity 0.
    // Whatever fits neither reading, or is too short, counts as polarity 1.
    if (!complete(DecodeState(stored, true)) && complete(DecodeState(stored, false))) {
      return false;
    }
  }
  return true;
}

Insertion InsertFile(const Bytes& image, const Bytes& given) {
  const bool givenPolarity = FileStoredPolarity(given);
  const Node newFile = ParseFile(given, givenPolarity);
  if (newFile.type == file::TypePad || newFile.type == file::TypeDxeCore) {
    throw FormatError("the file is a " + FileTypeName(newFile.type) + ", not one to insert");
  }
  std::vector<Node> volumes;
  try {
    volumes = ParseImage(image);
  } catch (const FormatError& error) {
    throw FormatError(std::string("the image: ") + error.what());
  }
  const std::vector<const Node*> path = FindDxeVolume(volumes, image);
  const Node& dxe = *path.back();

  // The DXE volume's old bytes: in the image, or in the decompressed data above it.
  const uint8_t* container = image.data();
  for (size_t level = 0; level + 1 < path.size(); ++level) {
    container =
        path[level]->content ? path[level]->content->data() : container + path[level]->offset;
  }
  Bytes volume = Slice(container, dxe.offset, dxe.size);
  CheckMachine(dxe, volume.data(), newFile, given.data());
  const size_t volumeAlignment =
      size_t{1} << ((Read32(volume.data() + volume::Attributes) >> volume::AlignmentShift) &
                    volume::AlignmentMask);
  if (FileDataAlignment(newFile.attributes) > volumeAlignment) {
    throw FormatError("the file asks for its data on a " +
                      Hex(FileDataAlignment(newFile.attributes)) +
                      "-byte boundary, the DXE volume is aligned to " + Hex(volumeAlignment));
  }
  const uint8_t erased = dxe.erasePolarity ? 0xFF : 0x00;

  Insertion result;
  result.name = newFile.guid;
  size_t freeOffset = dxe.freeOffset;
  for (size_t i = 0; i < dxe.children.size(); ++i) {
    const Node& old = dxe.children[i];
    if (!(old.guid == newFile.guid) || old.Deleted()) {
      continue;
    }
    result.replaced = true;
    if (i + 1 == dxe.children.size()) {
      // The last file goes, and a pad file just before it that served only its alignment.
      const bool padBefore = i > 0 && dxe.children[i - 1].type == file::TypePad;
      freeOffset = padBefore ? dxe.children[i - 1].offset : old.offset;
      std::fill(volume.begin() + static_cast<ptrdiff_t>(freeOffset), volume.end(), erased);
    } else {
      // In the middle: its space becomes a pad file, so the files after it stay where they are.
      const Bytes pad = MakePadFile(old.size, dxe.erasePolarity);
      std::copy(pad.begin(), pad.end(), volume.begin() + static_cast<ptrdiff_t>(old.offset));
    }
  }

  const size_t at = Placement(freeOffset, newFile);
  if (at + newFile.size > dxe.size) {
    throw FormatError("the DXE volume has " + Hex(dxe.size - freeOffset) +
                      " bytes free, the file needs " + Hex(at - freeOffset + newFile.size));
  }
  if (at > freeOffset) {
    const Bytes pad = MakePadFile(at - freeOffset, dxe.erasePolarity);
    std::copy(pad.begin(), pad.end(), volume.begin() + static_cast<ptrdiff_t>(freeOffset));
    result.padBytes = pad.size();
  }
  Bytes stored = given;
  StoreStateFor(stored, givenPolarity, dxe.erasePolarity);
  std::copy(stored.begin(), stored.end(), volume.begin() + static_cast<ptrdiff_t>(at));
  result.fileOffset = at;
  result.fileBytes = stored.size();
  if (const std::optional<size_t> image = ImageOffset(newFile)) {
    result.imageOffset = at + *image;
  }
  result.freeBytes = dxe.size - AlignUp(at + stored.size(), volume::FileAlignment);

  const Rebuilder rebuild{path, volume};
  const Node& top = *path.front();
  const Bytes newTop = rebuild.Level(0, image.data() + top.offset, top.erasePolarity);
  result.image = image;
  std::copy(newTop.begin(), newTop.end(),
            result.image.begin() + static_cast<ptrdiff_t>(top.offset));
  for (const Node* node : path) {
    if (node->content) {
      result.compressedBefore = node->size;
    }
  }

  // Read back: every header and checksum, the decompression, the file where it was put and
  // whole, and every other file as it was.
  std::vector<Node> after;
  try {
    after = ParseImage(result.image);
  } catch (const FormatError& error) {
    throw FormatError(std::string("the rebuilt image does not read back: ") + error.what());
  }
  const std::vector<const Node*> newPath = FindDxeVolume(after, result.image);
  const Node& newDxe = *newPath.back();
  const Node* placed = nullptr;
  for (const Node& file : newDxe.children) {
    if (file.guid == newFile.guid && !file.Deleted()) {
      if (placed != nullptr) {
        throw FormatError("the rebuilt DXE volume holds the file twice");
      }
      placed = &file;
    }
  }
  if (placed == nullptr || placed->offset != at || placed->size != stored.size()) {
    throw FormatError("the rebuilt DXE volume does not hold the file where it was put");
  }
  for (const Node* node : newPath) {
    if (node->content) {
      result.compressedAfter = node->size;
    }
  }
  result.flashFreeBytes = after[static_cast<size_t>(path.front() - volumes.data())].freeBytes;
  auto before = FileContents(volumes, image);
  auto now = FileContents(after, result.image);
  if (result.replaced) {
    before.erase(newFile.guid.Text());
  }
  const auto ours = now.equal_range(newFile.guid.Text());
  if (std::distance(ours.first, ours.second) != 1 || ours.first->second != stored) {
    throw FormatError("the file read back from the rebuilt image differs from the one given");
  }
  now.erase(ours.first);
  if (before != now) {
    throw FormatError("the rebuilt image's other files differ from the original's");
  }
  return result;
}

} // namespace sim::firmware
