/*
 * Turns a PE32+ file held in memory into the bytes it would occupy once loaded at a given base.
 * Headers are checked first, then sections are copied to their places, the entry point is matched
 * against the code sections, and relocations are applied last to the laid-out copy. Each check
 * establishes the bounds that later unchecked reads and copies depend on, so their order matters.
 * The first failure writes one message and returns no image; the input file is never changed.
 */
#include "model/image/PeImage.h"

#include <cstdio>
#include <cstring>

namespace sim::image {

namespace {

constexpr uint32_t PeSignature = 0x00004550; // "PE\0\0"
constexpr uint16_t DosSignature = 0x5A4D;    // "MZ"
constexpr size_t DosPeOffsetField = 0x3C;
constexpr size_t CoffHeaderSize = 20;
constexpr size_t SectionHeaderSize = 40;
constexpr uint16_t FileRelocsStripped = 0x0001;
constexpr uint16_t FileExecutableImage = 0x0002;
// Optional-header fields, from its start (PE32+).
constexpr size_t OptEntryPoint = 16;
constexpr size_t OptImageBase = 24;
constexpr size_t OptSectionAlignment = 32;
constexpr size_t OptSizeOfImage = 56;
constexpr size_t OptSizeOfHeaders = 60;
constexpr size_t OptSubsystem = 68;
constexpr size_t OptDirectoryCount = 108;
constexpr size_t OptDirectories = 112;
constexpr uint32_t DirectoryImport = 1;
constexpr uint32_t DirectoryBaseRelocation = 5;
constexpr uint32_t SectionCode = 0x00000020;
constexpr uint32_t SectionExecute = 0x20000000;
constexpr uint16_t RelocAbsolute = 0; // padding to a block's end
constexpr uint16_t RelocDir64 = 10;

// Holds references only, so the file, name and error string must outlive it.
class Reader {
public:
  Reader(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error)
      : bytes_(bytes), name_(name), error_(error) {}

  // Compares by subtraction because offset + size could wrap round and seem to fit.
  bool Has(size_t offset, size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  // Unchecked: the range must already have been proved with Has. Copying the bytes also allows
  // fields at unaligned offsets.
  template <typename T> T At(size_t offset) const {
    T value{};
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }
  // The field, or a refusal naming it when the file ends first.
  template <typename T> bool Field(size_t offset, const char* field, T& value) {
    if (!Has(offset, sizeof(T))) {
      return Fail(field, "the file ends before it (" + std::to_string(bytes_.size()) + " bytes)");
    }
    value = At<T>(offset);
    return true;
  }
  // Returning false lets Field pass the refusal straight on to its caller's condition.
  bool Fail(const char* field, const std::string& why) {
    error_ = name_ + ": " + field + ": " + why;
    return false;
  }

private:
  const std::vector<uint8_t>& bytes_;
  const std::string& name_;
  std::string& error_;
};

std::string Hex(uint64_t value) {
  // The longest text is 0x, 16 digits and the terminator, 19 bytes.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// An empty range may start exactly at the limit. As in Has, the subtraction comes after the test
// that keeps it from wrapping.
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) {
  return offset <= limit && size <= limit - offset;
}

struct Section {
  // A file's section name fills up to 8 bytes and may have no terminator; the ninth byte, zeroed
  // with the rest, supplies one.
  char name[9];
  uint32_t virtualSize;
  uint32_t rva;
  uint32_t rawSize;
  uint32_t rawOffset;
  uint32_t flags;
};

} // namespace

std::optional<LoadedImage> LoadPeImage(const std::vector<uint8_t>& file, uint64_t base,
                                       const std::string& name, std::string& error) {
  Reader in(file, name, error);
  uint16_t dos = 0;
  uint32_t peOffset = 0;
  uint32_t signature = 0;
  if (!in.Field(0, "DOS signature", dos)) {
    return std::nullopt;
  }
  if (dos != DosSignature) {
    in.Fail("DOS signature", Hex(dos) + ", not \"MZ\"");
    return std::nullopt;
  }
  // The second read uses the offset from the first, so it relies on || stopping at a failure.
  if (!in.Field(DosPeOffsetField, "PE header offset", peOffset) ||
      !in.Field(peOffset, "PE signature", signature)) {
    return std::nullopt;
  }
  if (signature != PeSignature) {
    in.Fail("PE signature", Hex(signature) + " at " + Hex(peOffset) + ", not \"PE\\0\\0\"");
    return std::nullopt;
  }
  // Widened before adding, as an offset near 4 GiB would wrap in 32 bits.
  const size_t coff = size_t{peOffset} + 4;
  uint16_t machine = 0, sectionCount = 0, optionalSize = 0, characteristics = 0;
  if (!in.Field(coff, "machine", machine) || !in.Field(coff + 2, "section count", sectionCount) ||
      !in.Field(coff + 16, "optional header size", optionalSize) ||
      !in.Field(coff + 18, "characteristics", characteristics)) {
    return std::nullopt;
  }
  if (machine != MachineX64) {
    in.Fail("machine", Hex(machine) + ", not x86-64 (0x8664)");
    return std::nullopt;
  }
  if ((characteristics & FileExecutableImage) == 0) {
    in.Fail("characteristics", Hex(characteristics) + ": not an executable image");
    return std::nullopt;
  }
  const size_t opt = coff + CoffHeaderSize;
  // This covers the fixed-field reads below: the last of them, the directory count at 108, ends at
  // byte 112, where the directories begin.
  if (optionalSize < OptDirectories || !in.Has(opt, optionalSize)) {
    in.Fail("optional header size",
            std::to_string(optionalSize) + " bytes, too small for PE32+ or past the file's end");
    return std::nullopt;
  }
  const auto magic = in.At<uint16_t>(opt);
  if (magic != MagicPe32Plus) {
    in.Fail("optional header magic", Hex(magic) + ", not PE32+ (0x20B)");
    return std::nullopt;
  }
  const auto subsystem = in.At<uint16_t>(opt + OptSubsystem);
  if (subsystem != SubsystemBootServiceDriver) {
    in.Fail("subsystem", Hex(subsystem) + ", not an EFI boot-service driver (0xB)");
    return std::nullopt;
  }
  LoadedImage image;
  image.base = base;
  image.preferredBase = in.At<uint64_t>(opt + OptImageBase);
  image.entryRva = in.At<uint32_t>(opt + OptEntryPoint);
  const auto imageSize = in.At<uint32_t>(opt + OptSizeOfImage);
  const auto headersSize = in.At<uint32_t>(opt + OptSizeOfHeaders);
  const auto alignment = in.At<uint32_t>(opt + OptSectionAlignment);
  const auto directoryCount = in.At<uint32_t>(opt + OptDirectoryCount);
  // Bounded before it is used, since this value from the file sets the size of the allocation
  // below.
  if (imageSize == 0 || imageSize > ImageSizeMax) {
    in.Fail("size of image",
            std::to_string(imageSize) + " bytes, not from 1 to " + std::to_string(ImageSizeMax));
    return std::nullopt;
  }
  // The header copy reads this many bytes from the file and writes them to the image, so both must
  // hold them.
  if (headersSize > imageSize || headersSize > file.size()) {
    in.Fail("size of headers", std::to_string(headersSize) + " bytes, past the image or the file");
    return std::nullopt;
  }
  // A power of two shares no bit with the number below it: 0x1000 & 0xFFF is 0. Sections are then
  // placed by their own addresses; this value does not move them.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    in.Fail("section alignment", Hex(alignment) + ", not a power of two");
    return std::nullopt;
  }
  // A 240-byte header has room for (240 - 112) / 8 = 16 directories. The earlier size check keeps
  // the subtraction from wrapping.
  if (directoryCount > (optionalSize - OptDirectories) / 8) {
    in.Fail("directory count", std::to_string(directoryCount) + ", more than the header holds");
    return std::nullopt;
  }
  // A directory beyond the count reads as address 0 and size 0, so callers treat absent and empty
  // alike.
  auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
    rva = size = 0;
    if (index < directoryCount) {
      rva = in.At<uint32_t>(opt + OptDirectories + 8 * index);
      size = in.At<uint32_t>(opt + OptDirectories + 8 * index + 4);
    }
  };
  uint32_t importRva = 0, importSize = 0;
  directory(DirectoryImport, importRva, importSize);
  if (importSize != 0) {
    in.Fail("import directory", "the image imports from another; a driver has nothing to link to");
    return std::nullopt;
  }

  // Sections: each inside the file and the image, none over another.
  image.bytes.assign(imageSize, 0);
  std::memcpy(image.bytes.data(), file.data(), headersSize);
  const size_t sectionTable = opt + optionalSize;
  if (sectionCount == 0 || !in.Has(sectionTable, size_t{sectionCount} * SectionHeaderSize)) {
    in.Fail("section table", std::to_string(sectionCount) + " sections, past the file's end");
    return std::nullopt;
  }
  std::vector<Section> sections;
  for (size_t index = 0; index < sectionCount; ++index) {
    const size_t at = sectionTable + index * SectionHeaderSize;
    Section s{};
    std::memcpy(s.name, file.data() + at, 8);
    s.virtualSize = in.At<uint32_t>(at + 8);
    s.rva = in.At<uint32_t>(at + 12);
    s.rawSize = in.At<uint32_t>(at + 16);
    s.rawOffset = in.At<uint32_t>(at + 20);
    s.flags = in.At<uint32_t>(at + 36);
    const std::string field = std::string("section ") + s.name;
    // A section with no virtual size takes up its raw size; the same rule is applied to `other`
    // below.
    const uint32_t span = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    // Starting below the headers' end is refused as well, because the section would overwrite the
    // headers already copied.
    if (s.rva < headersSize || !Inside(s.rva, span, imageSize)) {
      in.Fail(field.c_str(), "at " + Hex(s.rva) + " for " + Hex(span) +
                                 " bytes, outside the image (" + Hex(imageSize) + ")");
      return std::nullopt;
    }
    if (s.rawSize != 0 && !Inside(s.rawOffset, s.rawSize, file.size())) {
      in.Fail(field.c_str(), "file bytes " + Hex(s.rawOffset) + " for " + Hex(s.rawSize) +
                                 ", past the file's end (" + Hex(file.size()) + ")");
      return std::nullopt;
    }
    for (const Section& other : sections) {
      const uint32_t otherSpan = other.virtualSize != 0 ? other.virtualSize : other.rawSize;
      // Ranges that merely touch pass: 0x1000 for 0x800 bytes and a start of 0x1800 do not
      // overlap. The sums can't wrap, since both sections were found inside an image of at most 16
      // MiB.
      if (s.rva < other.rva + otherSpan && other.rva < s.rva + span) {
        in.Fail(field.c_str(), std::string("overlaps section ") + other.name);
        return std::nullopt;
      }
    }
    // Raw data is often padded past the virtual size, so 0x600 raw bytes for a span of 0x500 copy
    // 0x500. With 0x200 raw bytes for 0x2000, the other 0x1E00 stay zero.
    const uint32_t copied = s.rawSize < span ? s.rawSize : span;
    if (copied != 0) {
      std::memcpy(image.bytes.data() + s.rva, file.data() + s.rawOffset, copied);
    }
    // Either flag is enough to make the section a code range.
    if ((s.flags & (SectionCode | SectionExecute)) != 0) {
      image.code.push_back({s.rva, span});
    }
    sections.push_back(s);
  }
  // With no code section at all this stays false, so such an image is refused here.
  bool entryInCode = false;
  for (const CodeRange& range : image.code) {
    entryInCode =
        entryInCode || (image.entryRva >= range.rva && image.entryRva < range.rva + range.size);
  }
  if (!entryInCode) {
    in.Fail("entry point", Hex(image.entryRva) + ", not inside a code section");
    return std::nullopt;
  }

  // Base relocations: blocks of 16-bit entries, each a kind and an offset into its page.
  uint32_t relocRva = 0, relocSize = 0;
  directory(DirectoryBaseRelocation, relocRva, relocSize);
  if (relocSize == 0) {
    // Without relocations, absolute addresses in the image hold only at the preferred base, so any
    // other base is refused.
    if (base != image.preferredBase) {
      in.Fail("base-relocation directory",
              (characteristics & FileRelocsStripped) != 0
                  ? "relocations stripped: the image loads only at " + Hex(image.preferredBase)
                  : "none, and the image is not loaded at its base");
      return std::nullopt;
    }
    return image;
  }
  if (!Inside(relocRva, relocSize, imageSize)) {
    in.Fail("base-relocation directory",
            Hex(relocRva) + " for " + Hex(relocSize) + " bytes, outside the image");
    return std::nullopt;
  }
  // Unsigned wrap is intended when the base is the lower one. Moving from 0x180000000 to
  // 0x100400000 turns a stored 0x180001000 into 0x100401000.
  const uint64_t delta = base - image.preferredBase;
  // Blocks are read from the laid-out image because the directory gives an image address, not a
  // file offset. The end was checked against the image size, so the sum can't wrap.
  for (uint32_t block = relocRva; block < relocRva + relocSize;) {
    if (relocRva + relocSize - block < 8) {
      in.Fail("base-relocation block", "at " + Hex(block) + ", shorter than its header");
      return std::nullopt;
    }
    uint32_t page = 0, blockSize = 0;
    std::memcpy(&page, image.bytes.data() + block, 4);
    std::memcpy(&blockSize, image.bytes.data() + block + 4, 4);
    // A size below 8 would leave the walk stuck or inside a header; an odd one would let the last
    // entry run past its block.
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > relocRva + relocSize - block) {
      in.Fail("base-relocation block", "at " + Hex(block) + ": size " + Hex(blockSize) +
                                           ", not an even size inside the directory");
      return std::nullopt;
    }
    for (uint32_t entry = block + 8; entry < block + blockSize; entry += 2) {
      uint16_t word = 0;
      std::memcpy(&word, image.bytes.data() + entry, 2);
      // For page 0x3000, the word 0xA018 splits into kind 10 and offset 0x18, so the target is
      // 0x3018.
      const uint16_t kind = word >> 12;
      const uint64_t target = uint64_t{page} + (word & 0x0FFF);
      if (kind == RelocAbsolute) {
        continue;
      }
      if (kind != RelocDir64) {
        in.Fail("base relocation", "entry at " + Hex(entry) + " has kind " + std::to_string(kind) +
                                       "; an x86-64 image has only 64-bit ones (10)");
        return std::nullopt;
      }
      // All 8 bytes must fit, not just the first: the page number comes from the file and could
      // point anywhere.
      if (!Inside(target, 8, imageSize)) {
        in.Fail("base relocation",
                "entry at " + Hex(entry) + " patches " + Hex(target) + ", outside the image");
        return std::nullopt;
      }
      uint64_t value = 0;
      // Copied out and back because a target need not be 8-byte aligned.
      std::memcpy(&value, image.bytes.data() + target, 8);
      value += delta;
      std::memcpy(image.bytes.data() + target, &value, 8);
      ++image.relocations;
    }
    block += blockSize;
  }
  return image;
}

} // namespace sim::image
