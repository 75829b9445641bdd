// A minimal PE32+ driver image made in memory, laid out for protected loading: code (read and
// execute) at RVA 0x1000, data (read and write) at 0x2000 and the base relocations (read-only) at
// 0x3000, each on a page of its own. Fields sit at fixed file offsets, so a test breaks one by
// writing there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace support {

struct PeImageParts {
  std::vector<uint8_t> code;
  // Relocation entries of the code's page: kind << 12 | offset.
  std::vector<uint16_t> relocations;
  uint64_t imageBase = 0x140000000;
  uint32_t entry = 0x1000;
  std::vector<uint8_t> data = {};
  // .data's sizes in the image and in the file (its bytes, padded with zeros to the file size).
  uint32_t dataVirtualSize = 0x1000;
  uint32_t dataRawSize = 0x200;
};

struct PeOffsets {
  static constexpr size_t Coff = 0x44;
  static constexpr size_t Machine = Coff;
  static constexpr size_t Characteristics = Coff + 18;
  static constexpr size_t Optional = Coff + 20;
  static constexpr size_t Entry = Optional + 16;
  static constexpr size_t SectionAlignment = Optional + 32;
  static constexpr size_t FileAlignment = Optional + 36;
  static constexpr size_t SizeOfImage = Optional + 56;
  static constexpr size_t Subsystem = Optional + 68;
  static constexpr size_t Sections = Optional + 240;
  // Each section header: .text, .data, .reloc.
  static constexpr size_t Text = Sections;
  static constexpr size_t Data = Sections + 40;
  static constexpr size_t Reloc = Sections + 80;
  static constexpr size_t VirtualSize = 8; // from a section header's start
  static constexpr size_t Rva = 12;
  static constexpr size_t RawOffset = 20;
  static constexpr size_t Flags = 36;
  static constexpr size_t TextFile = 0x200;
  static constexpr size_t RelocFile = 0x400;
  static constexpr size_t DataFile = 0x600;
  static constexpr uint32_t TextRva = 0x1000;
  static constexpr uint32_t DataRva = 0x2000;
  static constexpr uint32_t RelocRva = 0x3000;
  static constexpr uint32_t ImageSize = 0x4000;
};

inline std::vector<uint8_t> BuildPeImage(const PeImageParts& parts) {
  std::vector<uint8_t> file(PeOffsets::DataFile + std::max<size_t>(parts.dataRawSize, 0x200), 0);
  auto put = [&](size_t at, auto value) { std::memcpy(file.data() + at, &value, sizeof value); };
  put(0, uint16_t{0x5A4D});
  put(0x3C, uint32_t{0x40});
  put(0x40, uint32_t{0x00004550});
  put(PeOffsets::Machine, uint16_t{0x8664});
  put(PeOffsets::Coff + 2, uint16_t{3});
  put(PeOffsets::Coff + 16, uint16_t{240});
  put(PeOffsets::Characteristics, uint16_t{0x22});
  const size_t opt = PeOffsets::Optional;
  put(opt, uint16_t{0x20B});
  put(PeOffsets::Entry, parts.entry);
  put(opt + 24, parts.imageBase);
  put(PeOffsets::SectionAlignment, uint32_t{0x1000});
  put(PeOffsets::FileAlignment, uint32_t{0x200});
  put(PeOffsets::SizeOfImage, PeOffsets::ImageSize);
  put(opt + 60, uint32_t{0x200});
  put(PeOffsets::Subsystem, uint16_t{0x0B});
  put(opt + 108, uint32_t{16});
  // The relocation block: page, size, entries (an even count, padded with an absolute entry).
  std::vector<uint16_t> entries = parts.relocations;
  if (entries.size() % 2 != 0) {
    entries.push_back(0);
  }
  const uint32_t blockSize = 8 + static_cast<uint32_t>(entries.size() * 2);
  if (!parts.relocations.empty()) {
    put(opt + 112 + 5 * 8, PeOffsets::RelocRva);
    put(opt + 112 + 5 * 8 + 4, blockSize);
    put(PeOffsets::RelocFile, PeOffsets::TextRva);
    put(PeOffsets::RelocFile + 4, blockSize);
    std::memcpy(file.data() + PeOffsets::RelocFile + 8, entries.data(), entries.size() * 2);
  }
  auto section = [&](size_t at, const char* name, uint32_t virtualSize, uint32_t rva,
                     uint32_t rawSize, uint32_t fileAt, uint32_t flags) {
    std::memcpy(file.data() + at, name, std::strlen(name));
    put(at + PeOffsets::VirtualSize, virtualSize);
    put(at + PeOffsets::Rva, rva);
    put(at + 16, rawSize);
    put(at + PeOffsets::RawOffset, fileAt);
    put(at + PeOffsets::Flags, flags);
  };
  section(PeOffsets::Text, ".text", 0x1000, PeOffsets::TextRva, 0x200, PeOffsets::TextFile,
          0x60000020);
  section(PeOffsets::Data, ".data", parts.dataVirtualSize, PeOffsets::DataRva, parts.dataRawSize,
          PeOffsets::DataFile, 0xC0000040);
  section(PeOffsets::Reloc, ".reloc", 0x1000, PeOffsets::RelocRva, 0x200, PeOffsets::RelocFile,
          0x42000040);
  std::copy_n(parts.code.begin(), std::min<size_t>(parts.code.size(), 0x200),
              file.begin() + PeOffsets::TextFile);
  std::copy_n(parts.data.begin(),
              std::min<size_t>(parts.data.size(), file.size() - PeOffsets::DataFile),
              file.begin() + PeOffsets::DataFile);
  return file;
}

} // namespace support
