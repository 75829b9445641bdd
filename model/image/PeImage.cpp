#include "model/image/PeImage.h"

#include "model/machine/Printable.h"

#include <cstdio>
#include <cstring>

namespace sim::image {

namespace {

constexpr uint32_t PeSignature = 0x00004550; // "PE\0\0"
constexpr uint16_t DosSignature = 0x5A4D;    // "MZ"
constexpr size_t DosPeOffsetField = 0x3C;
constexpr size_t CoffHeaderSize = 20;
constexpr size_t SectionHeaderSize = 40;
constexpr size_t SectionNameSize = 8;
constexpr uint16_t FileRelocsStripped = 0x0001;
constexpr uint16_t FileExecutableImage = 0x0002;
// COFF header fields, from its start.
constexpr size_t CoffMachine = 0;
constexpr size_t CoffSectionCount = 2;
constexpr size_t CoffOptionalSize = 16;
constexpr size_t CoffCharacteristics = 18;
// Optional-header fields, from its start (PE32+).
constexpr size_t OptEntryPoint = 16;
constexpr size_t OptImageBase = 24;
constexpr size_t OptSectionAlignment = 32;
constexpr size_t OptFileAlignment = 36;
constexpr size_t OptSizeOfImage = 56;
constexpr size_t OptSizeOfHeaders = 60;
constexpr size_t OptSubsystem = 68;
constexpr size_t OptDirectoryCount = 108;
constexpr size_t OptDirectories = 112;
constexpr size_t DirectoryEntrySize = 8;
constexpr uint32_t DirectoryImport = 1;
constexpr uint32_t DirectoryBaseRelocation = 5;
// Section header fields, from its start.
constexpr size_t SecVirtualSize = 8;
constexpr size_t SecRva = 12;
constexpr size_t SecRawSize = 16;
constexpr size_t SecRawOffset = 20;
constexpr size_t SecFlags = 36;
constexpr uint32_t SectionExecute = 0x20000000;
constexpr uint32_t SectionWrite = 0x80000000;
// Base relocations.
constexpr uint32_t RelocBlockHeaderSize = 8;
constexpr uint16_t RelocAbsolute = 0; // padding to a block's end
constexpr uint16_t RelocDir64 = 10;
constexpr unsigned RelocKindShift = 12;
constexpr uint16_t RelocOffsetMask = 0x0FFF;

class Reader {
public:
  Reader(const std::vector<uint8_t>& bytes, const std::string& name, std::string& error)
      : bytes_(bytes), name_(name), error_(error) {}

  bool Has(size_t offset, size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  size_t Size() const { return bytes_.size(); }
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
  bool Fail(const std::string& field, const std::string& why) {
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

bool PowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

uint32_t PageRoundUp(uint32_t size) {
  return static_cast<uint32_t>((uint64_t{size} + PageSize - 1) & ~uint64_t{PageSize - 1});
}

std::string SectionField(const PeSection& section) {
  return "section " + Printable(section.name);
}

// The DOS stub's pointer to the PE signature; the offset of the COFF header after it.
bool ReadSignatures(Reader& in, size_t& coff) {
  uint16_t dos = 0;
  uint32_t peOffset = 0;
  uint32_t signature = 0;
  if (!in.Field(0, "DOS signature", dos)) {
    return false;
  }
  if (dos != DosSignature) {
    return in.Fail("DOS signature", Hex(dos) + ", not \"MZ\"");
  }
  if (!in.Field(DosPeOffsetField, "PE header offset", peOffset) ||
      !in.Field(peOffset, "PE signature", signature)) {
    return false;
  }
  if (signature != PeSignature) {
    return in.Fail("PE signature", Hex(signature) + " at " + Hex(peOffset) + ", not \"PE\\0\\0\"");
  }
  coff = size_t{peOffset} + sizeof signature;
  return true;
}

struct CoffHeader {
  uint16_t machine = 0;
  uint16_t sectionCount = 0;
  uint16_t optionalSize = 0;
  uint16_t characteristics = 0;
};

bool ReadCoff(Reader& in, size_t coff, CoffHeader& header) {
  if (!in.Field(coff + CoffMachine, "machine", header.machine) ||
      !in.Field(coff + CoffSectionCount, "section count", header.sectionCount) ||
      !in.Field(coff + CoffOptionalSize, "optional header size", header.optionalSize) ||
      !in.Field(coff + CoffCharacteristics, "characteristics", header.characteristics)) {
    return false;
  }
  if (header.machine != MachineX64) {
    return in.Fail("machine", Hex(header.machine) + ", not x86-64 (0x8664)");
  }
  if ((header.characteristics & FileExecutableImage) == 0) {
    return in.Fail("characteristics", Hex(header.characteristics) + ": not an executable image");
  }
  return true;
}

// The sizes and alignments, the entry point and the directories a driver may have.
bool ReadOptional(Reader& in, size_t opt, uint16_t optionalSize, PeHeaders& headers) {
  if (optionalSize < OptDirectories || !in.Has(opt, optionalSize)) {
    return in.Fail("optional header size",
                   std::to_string(optionalSize) +
                       " bytes, too small for PE32+ or past the file's end");
  }
  const auto magic = in.At<uint16_t>(opt);
  if (magic != MagicPe32Plus) {
    return in.Fail("optional header magic", Hex(magic) + ", not PE32+ (0x20B)");
  }
  const auto subsystem = in.At<uint16_t>(opt + OptSubsystem);
  if (subsystem != SubsystemBootServiceDriver) {
    return in.Fail("subsystem", Hex(subsystem) + ", not an EFI boot-service driver (0xB)");
  }
  headers.preferredBase = in.At<uint64_t>(opt + OptImageBase);
  headers.entryRva = in.At<uint32_t>(opt + OptEntryPoint);
  headers.imageSize = in.At<uint32_t>(opt + OptSizeOfImage);
  headers.headersSize = in.At<uint32_t>(opt + OptSizeOfHeaders);
  headers.sectionAlignment = in.At<uint32_t>(opt + OptSectionAlignment);
  const auto fileAlignment = in.At<uint32_t>(opt + OptFileAlignment);
  const auto directoryCount = in.At<uint32_t>(opt + OptDirectoryCount);
  if (headers.imageSize == 0 || headers.imageSize > ImageSizeMax) {
    return in.Fail("size of image", std::to_string(headers.imageSize) + " bytes, not from 1 to " +
                                        std::to_string(ImageSizeMax));
  }
  if (headers.headersSize > headers.imageSize || headers.headersSize > in.Size()) {
    return in.Fail("size of headers",
                   std::to_string(headers.headersSize) + " bytes, past the image or the file");
  }
  if (!PowerOfTwo(headers.sectionAlignment) || headers.sectionAlignment < PageSize) {
    return in.Fail("section alignment",
                   Hex(headers.sectionAlignment) +
                       ", not a power of two of at least a 4 KiB page: sections would share "
                       "pages, and a page has one protection");
  }
  if (!PowerOfTwo(fileAlignment)) {
    return in.Fail("file alignment", Hex(fileAlignment) + ", not a power of two");
  }
  if (directoryCount > (optionalSize - OptDirectories) / DirectoryEntrySize) {
    return in.Fail("directory count",
                   std::to_string(directoryCount) + ", more than the header holds");
  }
  const auto directory = [&](uint32_t index, size_t field) {
    return index < directoryCount
               ? in.At<uint32_t>(opt + OptDirectories + DirectoryEntrySize * index + field)
               : 0;
  };
  if (directory(DirectoryImport, 4) != 0) {
    return in.Fail("import directory",
                   "the image imports from another; a driver has nothing to link to");
  }
  headers.relocationRva = directory(DirectoryBaseRelocation, 0);
  headers.relocationSize = directory(DirectoryBaseRelocation, 4);
  return true;
}

// One section against the image, the file and the sections before it.
bool CheckSection(Reader& in, const PeHeaders& headers, const PeSection& section) {
  const std::string field = SectionField(section);
  const uint32_t span = section.Span();
  if (section.rva < headers.headersSize || !Inside(section.rva, span, headers.imageSize)) {
    return in.Fail(field, "at " + Hex(section.rva) + " for " + Hex(span) +
                              " bytes, outside the image (" + Hex(headers.imageSize) + ")");
  }
  if (section.rva % headers.sectionAlignment != 0) {
    return in.Fail(field, "at " + Hex(section.rva) + ", not on the section alignment (" +
                              Hex(headers.sectionAlignment) + ")");
  }
  if (section.rawSize != 0 && !Inside(section.rawOffset, section.rawSize, in.Size())) {
    return in.Fail(field, "file bytes " + Hex(section.rawOffset) + " for " + Hex(section.rawSize) +
                              ", past the file's end (" + Hex(in.Size()) + ")");
  }
  if (section.rawSize > span && !Inside(section.rva, section.rawSize, headers.imageSize)) {
    return in.Fail(field, Hex(section.rawSize) + " file bytes at " + Hex(section.rva) +
                              " would reach past the image's end (" + Hex(headers.imageSize) + ")");
  }
  if ((section.flags & SectionWrite) != 0 && (section.flags & SectionExecute) != 0) {
    return in.Fail(field, "writable and executable (flags " + Hex(section.flags) +
                              "): no protection allows both");
  }
  // In ascending order, as the format has them: the pages between are then the gaps.
  if (!headers.sections.empty()) {
    const PeSection& before = headers.sections.back();
    if (section.rva < before.rva + before.Span()) {
      return in.Fail(field,
                     "at " + Hex(section.rva) + ", overlapping or before " + SectionField(before));
    }
  }
  return true;
}

bool ReadSections(Reader& in, size_t table, uint16_t count, PeHeaders& headers) {
  if (count == 0 || !in.Has(table, size_t{count} * SectionHeaderSize)) {
    return in.Fail("section table", std::to_string(count) + " sections, past the file's end");
  }
  for (size_t index = 0; index < count; ++index) {
    const size_t at = table + index * SectionHeaderSize;
    PeSection section;
    for (size_t c = 0; c < SectionNameSize && in.At<char>(at + c) != 0; ++c) {
      section.name.push_back(in.At<char>(at + c));
    }
    section.virtualSize = in.At<uint32_t>(at + SecVirtualSize);
    section.rva = in.At<uint32_t>(at + SecRva);
    section.rawSize = in.At<uint32_t>(at + SecRawSize);
    section.rawOffset = in.At<uint32_t>(at + SecRawOffset);
    section.flags = in.At<uint32_t>(at + SecFlags);
    if (!CheckSection(in, headers, section)) {
      return false;
    }
    headers.sections.push_back(section);
  }
  for (const PeSection& section : headers.sections) {
    if ((section.Permissions() & AccessExecute) != 0 && headers.entryRva >= section.rva &&
        headers.entryRva - section.rva < section.Span()) {
      return true;
    }
  }
  return in.Fail("entry point", Hex(headers.entryRva) + ", not inside an executable section");
}

void AddRegion(LoadedImage& image, std::string name, uint32_t rva, uint32_t end, uint8_t access) {
  if (end > rva) {
    image.regions.push_back({std::move(name), rva, end - rva, access});
  }
}

bool ApplyRelocationBlock(Reader& in, LoadedImage& image, uint32_t block, uint32_t blockSize,
                          uint64_t delta) {
  const auto page = in.At<uint32_t>(block);
  for (uint32_t entry = block + RelocBlockHeaderSize; entry < block + blockSize; entry += 2) {
    const auto word = in.At<uint16_t>(entry);
    const uint16_t kind = word >> RelocKindShift;
    const uint64_t target = uint64_t{page} + (word & RelocOffsetMask);
    if (kind == RelocAbsolute) {
      continue;
    }
    if (kind != RelocDir64) {
      return in.Fail("base relocation", "entry at " + Hex(entry) + " has kind " +
                                            std::to_string(kind) +
                                            "; an x86-64 image has only 64-bit ones (10)");
    }
    if (!Inside(target, sizeof(uint64_t), image.bytes.size())) {
      return in.Fail("base relocation",
                     "entry at " + Hex(entry) + " patches " + Hex(target) + ", outside the image");
    }
    uint64_t value = 0;
    std::memcpy(&value, image.bytes.data() + target, sizeof value);
    value += delta;
    std::memcpy(image.bytes.data() + target, &value, sizeof value);
    ++image.relocations;
  }
  return true;
}

} // namespace

uint8_t PeSection::Permissions() const {
  return static_cast<uint8_t>(AccessRead | ((flags & SectionWrite) != 0 ? AccessWrite : 0) |
                              ((flags & SectionExecute) != 0 ? AccessExecute : 0));
}

const ImageRegion* LoadedImage::RegionAt(uint64_t rva) const {
  for (const ImageRegion& region : regions) {
    if (rva >= region.rva && rva - region.rva < region.size) {
      return &region;
    }
  }
  return nullptr;
}

std::optional<PeHeaders> ParsePeImage(const std::vector<uint8_t>& file, const std::string& name,
                                      std::string& error) {
  Reader in(file, name, error);
  size_t coff = 0;
  CoffHeader header;
  PeHeaders headers;
  if (!ReadSignatures(in, coff) || !ReadCoff(in, coff, header) ||
      !ReadOptional(in, coff + CoffHeaderSize, header.optionalSize, headers) ||
      !ReadSections(in, coff + CoffHeaderSize + header.optionalSize, header.sectionCount,
                    headers)) {
    return std::nullopt;
  }
  headers.characteristics = header.characteristics;
  return headers;
}

// Each section's bytes up to its virtual size (what lies past it in the file is padding); every
// page of the image in a region: the headers read-only, each section as its flags say, the rest
// with no access at all.
LoadedImage LayOutPeImage(const PeHeaders& headers, const std::vector<uint8_t>& file,
                          uint64_t base) {
  LoadedImage image;
  image.base = base;
  image.preferredBase = headers.preferredBase;
  image.entryRva = headers.entryRva;
  image.bytes.assign(headers.imageSize, 0);
  std::memcpy(image.bytes.data(), file.data(), headers.headersSize);
  uint32_t mapped = PageRoundUp(headers.headersSize);
  AddRegion(image, "headers", 0, mapped, AccessRead);
  for (const PeSection& section : headers.sections) {
    const uint32_t copied = section.rawSize < section.Span() ? section.rawSize : section.Span();
    if (copied != 0) {
      std::memcpy(image.bytes.data() + section.rva, file.data() + section.rawOffset, copied);
    }
    if ((section.Permissions() & AccessExecute) != 0) {
      image.code.push_back({section.rva, section.Span()});
    }
    AddRegion(image, "", mapped, section.rva, AccessNone);
    mapped = PageRoundUp(section.rva + section.Span());
    AddRegion(image, section.name, section.rva, mapped, section.Permissions());
  }
  AddRegion(image, "", mapped, PageRoundUp(headers.imageSize), AccessNone);
  return image;
}

// Blocks of 16-bit entries, each a kind and an offset into the block's page.
bool RelocatePeImage(const PeHeaders& headers, LoadedImage& image, const std::string& name,
                     std::string& error) {
  Reader in(image.bytes, name, error);
  const uint32_t start = headers.relocationRva;
  const uint32_t size = headers.relocationSize;
  if (size == 0) {
    if (image.base == headers.preferredBase) {
      return true;
    }
    return in.Fail("base-relocation directory",
                   (headers.characteristics & FileRelocsStripped) != 0
                       ? "relocations stripped: the image loads only at " +
                             Hex(headers.preferredBase)
                       : "none, and the image is not loaded at its base");
  }
  if (!Inside(start, size, image.bytes.size())) {
    return in.Fail("base-relocation directory",
                   Hex(start) + " for " + Hex(size) + " bytes, outside the image");
  }
  const uint64_t delta = image.base - headers.preferredBase;
  for (uint32_t block = start; block < start + size;) {
    if (start + size - block < RelocBlockHeaderSize) {
      return in.Fail("base-relocation block", "at " + Hex(block) + ", shorter than its header");
    }
    const auto blockSize = in.At<uint32_t>(block + 4);
    if (blockSize < RelocBlockHeaderSize || blockSize % 2 != 0 ||
        blockSize > start + size - block) {
      return in.Fail("base-relocation block", "at " + Hex(block) + ": size " + Hex(blockSize) +
                                                  ", not an even size inside the directory");
    }
    if (!ApplyRelocationBlock(in, image, block, blockSize, delta)) {
      return false;
    }
    block += blockSize;
  }
  return true;
}

std::optional<LoadedImage> LoadPeImage(const std::vector<uint8_t>& file, uint64_t base,
                                       const std::string& name, std::string& error) {
  const std::optional<PeHeaders> headers = ParsePeImage(file, name, error);
  if (!headers) {
    return std::nullopt;
  }
  LoadedImage image = LayOutPeImage(*headers, file, base);
  if (!RelocatePeImage(*headers, image, name, error)) {
    return std::nullopt;
  }
  return image;
}

} // namespace sim::image
