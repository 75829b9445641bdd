// A UEFI driver image as protecting firmware loads it, in three steps: its PE32+ headers read and
// checked field by field (ParsePeImage), its sections laid out at a load address, each with the
// access its flags give (LayOutPeImage), and its base relocations applied there
// (RelocatePeImage). Anything this loader would have to guess about is refused, with the file and
// the field named; so is an image whose parts cannot be protected apart: memory protection works
// in pages, so every section starts on a page of its own, and none is both writable and
// executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::image {

// The machine, optional-header magic and subsystem a driver image must carry.
constexpr uint16_t MachineX64 = 0x8664;
constexpr uint16_t MagicPe32Plus = 0x20B;
constexpr uint16_t SubsystemBootServiceDriver = 0x0B;
// The largest image laid out: far above any driver, small enough to hold in memory.
constexpr uint32_t ImageSizeMax = 16 * 1024 * 1024;
// What memory protection works in.
constexpr uint32_t PageSize = 0x1000;

// What a part of the loaded image may be used for. x86 pages cannot refuse reads, so every
// mapped part is readable.
enum Access : uint8_t {
  AccessNone = 0,
  AccessRead = 1,
  AccessWrite = 2,
  AccessExecute = 4,
};

struct PeSection {
  std::string name; // the header's eight bytes up to the first zero, as they are
  uint32_t virtualSize = 0;
  uint32_t rva = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t flags = 0;
  // The bytes it takes in the image: its virtual size, or its raw size when that is zero.
  uint32_t Span() const { return virtualSize != 0 ? virtualSize : rawSize; }
  uint8_t Permissions() const;
};

// What the headers say, once each field has been checked.
struct PeHeaders {
  uint16_t characteristics = 0;
  uint64_t preferredBase = 0;
  uint32_t entryRva = 0;
  uint32_t sectionAlignment = 0;
  uint32_t imageSize = 0;
  uint32_t headersSize = 0;
  uint32_t relocationRva = 0;
  uint32_t relocationSize = 0;
  std::vector<PeSection> sections;
};

// A part of the image that holds code, as an offset into the loaded bytes.
struct CodeRange {
  uint32_t rva;
  uint32_t size;
};

// Whole pages of the loaded image with one access: the headers, each section, the gaps.
struct ImageRegion {
  std::string name; // the section's, "headers", or empty for a gap between sections
  uint32_t rva;
  uint32_t size;
  uint8_t access;
};

struct LoadedImage {
  uint64_t base = 0;          // where it was laid out
  uint64_t preferredBase = 0; // the ImageBase its header gives
  uint32_t entryRva = 0;
  std::vector<uint8_t> bytes;       // SizeOfImage bytes, sections in place, relocations applied
  std::vector<CodeRange> code;      // the executable sections, as far as they reach
  std::vector<ImageRegion> regions; // every page of the image, in order
  size_t relocations = 0;           // 64-bit relocations applied
  // The region holding the image offset `rva`, or null past the image.
  const ImageRegion* RegionAt(uint64_t rva) const;
};

// `name` only names the file in messages. `base` must be 4 KiB aligned.
std::optional<PeHeaders> ParsePeImage(const std::vector<uint8_t>& file, const std::string& name,
                                      std::string& error);
LoadedImage LayOutPeImage(const PeHeaders& headers, const std::vector<uint8_t>& file,
                          uint64_t base);
bool RelocatePeImage(const PeHeaders& headers, LoadedImage& image, const std::string& name,
                     std::string& error);
// The three steps.
std::optional<LoadedImage> LoadPeImage(const std::vector<uint8_t>& file, uint64_t base,
                                       const std::string& name, std::string& error);

} // namespace sim::image
