// A minimal PE32+ driver image made in memory: one section of code (writable, so a test can keep
// data beside it) at RVA 0x1000 and a base-relocation section at 0x2000. Fields sit at fixed file
// offsets, so a test breaks one by writing there.
#pragma once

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
};

struct PeOffsets {
  static constexpr size_t Coff = 0x44;
  static constexpr size_t Machine = Coff;
  static constexpr size_t Characteristics = Coff + 18;
  static constexpr size_t Optional = Coff + 20;
  static constexpr size_t Entry = Optional + 16;
  static constexpr size_t Subsystem = Optional + 68;
  static constexpr size_t Sections = Optional + 240;
  static constexpr size_t TextRawOffset = Sections + 20;
  static constexpr size_t TextFile = 0x200;
  static constexpr size_t RelocFile = 0x1200;
  static constexpr uint32_t TextRva = 0x1000;
};

inline std::vector<uint8_t> BuildPeImage(const PeImageParts& parts) {
  std::vector<uint8_t> file(PeOffsets::RelocFile + 0x200, 0);
  auto put = [&](size_t at, auto value) { std::memcpy(file.data() + at, &value, sizeof value); };
  put(0, uint16_t{0x5A4D});
  put(0x3C, uint32_t{0x40});
  put(0x40, uint32_t{0x00004550});
  put(PeOffsets::Machine, uint16_t{0x8664});
  put(PeOffsets::Coff + 2, uint16_t{2});
  put(PeOffsets::Coff + 16, uint16_t{240});
  put(PeOffsets::Characteristics, uint16_t{0x22});
  const size_t opt = PeOffsets::Optional;
  put(opt, uint16_t{0x20B});
  put(opt + 16, parts.entry);
  put(opt + 24, parts.imageBase);
  put(opt + 32, uint32_t{0x1000});
  put(opt + 36, uint32_t{0x200});
  put(opt + 56, uint32_t{0x3000});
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
    put(opt + 112 + 5 * 8, uint32_t{0x2000});
    put(opt + 112 + 5 * 8 + 4, blockSize);
    put(PeOffsets::RelocFile, PeOffsets::TextRva);
    put(PeOffsets::RelocFile + 4, blockSize);
    std::memcpy(file.data() + PeOffsets::RelocFile + 8, entries.data(), entries.size() * 2);
  }
  auto section = [&](size_t at, const char* name, uint32_t rva, uint32_t fileAt, uint32_t flags) {
    std::memcpy(file.data() + at, name, std::strlen(name));
    put(at + 8, uint32_t{0x1000});
    put(at + 12, rva);
    put(at + 16, uint32_t{0x200});
    put(at + 20, fileAt);
    put(at + 36, flags);
  };
  section(PeOffsets::Sections, ".text", PeOffsets::TextRva, PeOffsets::TextFile, 0xE0000020);
  section(PeOffsets::Sections + 40, ".reloc", 0x2000, PeOffsets::RelocFile, 0x42000040);
  std::memcpy(file.data() + PeOffsets::TextFile, parts.code.data(),
              parts.code.size() < 0x200 ? parts.code.size() : 0x200);
  return file;
}

} // namespace support
