#include "tool/firmware/FileBuild.h"

#include "tool/firmware/Formats.h"
#include "tool/firmware/Tree.h"
#include "tool/firmware/Utf16.h"

namespace sim::firmware {

namespace {

constexpr size_t MaxSmallSize = 0xFFFFFF;
// The boundary the driver's file asks for its data: the largest the format states up to the
// image's 32 (it states 16, then 128), and what a DXE volume is aligned to (OVMF's: 16).
constexpr size_t StatedDataAlignment = 16;

uint8_t StoredState(uint8_t state, bool erasePolarity) {
  return erasePolarity ? static_cast<uint8_t>(~state) : state;
}

} // namespace

Bytes MakeSection(uint8_t type, const Bytes& data) {
  Bytes out;
  const size_t small = section::HeaderBytes + data.size();
  // The mark itself is not usable as a size, hence the strict comparison. Data of 0xFFFFFB bytes
  // would give 0xFFFFFF with the small header, so it gets the large one and the size 0x1000003.
  if (small < section::LargeSizeMark) {
    AppendLe(out, small, 3);
  } else {
    AppendLe(out, section::LargeSizeMark, 3);
  }
  out.push_back(type);
  if (small >= section::LargeSizeMark) {
    AppendLe(out, section::LargeHeaderBytes + data.size(), 4);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

void AppendSection(Bytes& sections, const Bytes& section) {
  // The gap goes before the new section and belongs to no section's size; nothing is added after
  // the last one.
  sections.resize(AlignUp(sections.size(), section::Alignment), 0);
  sections.insert(sections.end(), section.begin(), section.end());
}

Bytes MakeFile(const Guid& name, uint8_t type, uint8_t attributes, const Bytes& body,
               bool erasePolarity) {
  // Unlike a section, a file may use 0xFFFFFF as its size. A body of 0xFFFFE7 bytes still fits the
  // small header; one byte more gives a large file of 0x1000008 bytes.
  const bool large = file::HeaderBytes + body.size() > MaxSmallSize;
  if (large) {
    // Set before the header is summed, since the checksum covers the attributes.
    attributes |= file::AttributeLargeFile;
  }
  const size_t headerBytes = large ? file::LargeHeaderBytes : file::HeaderBytes;
  Bytes out(headerBytes, 0);
  for (size_t i = 0; i < name.bytes.size(); ++i) {
    out[file::Name + i] = name.bytes[i];
  }
  out[file::Type] = type;
  out[file::Attributes] = attributes;
  const size_t size = headerBytes + body.size();
  if (large) {
    WriteLe(out.data() + file::Size, 0, 3);
    WriteLe(out.data() + file::ExtendedSize, size, 8);
  } else {
    WriteLe(out.data() + file::Size, size, 3);
  }
  // The header checksum takes the state and data checksum as zero.
  out[file::HeaderChecksum] = static_cast<uint8_t>(0x100 - Sum8(out.data(), headerBytes));
  out[file::DataChecksum] = (attributes & file::AttributeChecksum) != 0
                                ? static_cast<uint8_t>(0x100 - Sum8(body.data(), body.size()))
                                : file::FixedDataChecksum;
  // Written after the header sum, which must see zero here.
  out[file::State] = StoredState(file::StateValid, erasePolarity);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void StoreStateFor(Bytes& file, bool fromPolarity, bool toPolarity) {
  if (fromPolarity != toPolarity) {
    file[file::State] = static_cast<uint8_t>(~file[file::State]);
  }
}

Bytes MakePadFile(size_t size, bool erasePolarity) {
  Guid name;
  name.bytes.fill(0xFF);
  const Bytes body(size - file::HeaderBytes, erasePolarity ? 0xFF : 0x00);
  return MakeFile(name, file::TypePad, 0, body, erasePolarity);
}

Bytes MakeDriverFile(const Bytes& image, const DriverFileParts& parts) {
  Bytes depex;
  depex.push_back(section::DepexPush);
  depex.insert(depex.end(), guids::VariableArch.bytes.begin(), guids::VariableArch.bytes.end());
  depex.push_back(section::DepexEnd);

  Bytes body;
  AppendSection(body, MakeSection(section::TypeDxeDepex, depex));
  // A raw section before the image moves it to the boundary within the data; the dispatcher
  // reads sections by type, so the filler is never looked at.
  size_t imageAt = AlignUp(body.size(), section::Alignment) + section::HeaderBytes;
  if (imageAt % ImageAlignment != 0) {
    size_t filler = ImageAlignment - imageAt % ImageAlignment;
    if (filler < section::HeaderBytes) {
      filler += ImageAlignment;
    }
    AppendSection(body, MakeSection(section::TypeRaw, Bytes(filler - section::HeaderBytes, 0)));
  }
  AppendSection(body, MakeSection(section::TypePe32, image));
  AppendSection(body, MakeSection(section::TypeUserInterface, Utf16(parts.uiName)));
  Bytes version;
  AppendLe(version, parts.build, 2);
  const Bytes text = Utf16(parts.version);
  version.insert(version.end(), text.begin(), text.end());
  AppendSection(body, MakeSection(section::TypeVersion, version));
  return MakeFile(parts.name, file::TypeDriver,
                  file::AttributeChecksum | DataAlignmentAttributes(StatedDataAlignment), body,
                  true);
}

} // namespace sim::firmware
