// A UEFI driver image as firmware loads it: the PE32+ file checked field by field, its sections
// laid out at a load address and its base relocations applied there. Anything this loader would
// have to guess about is refused, with the file and the field named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::image {

// A part of the image that holds code, as an offset into the loaded bytes.
struct CodeRange {
  uint32_t rva;
  uint32_t size;
};

struct LoadedImage {
  uint64_t base = 0;          // where it was laid out
  uint64_t preferredBase = 0; // the ImageBase its header gives
  uint32_t entryRva = 0;
  std::vector<uint8_t> bytes; // SizeOfImage bytes, sections in place, relocations applied
  std::vector<CodeRange> code;
  size_t relocations = 0; // 64-bit relocations applied
};

// The machine, optional-header magic and subsystem a driver image must carry.
constexpr uint16_t MachineX64 = 0x8664;
constexpr uint16_t MagicPe32Plus = 0x20B;
constexpr uint16_t SubsystemBootServiceDriver = 0x0B;
// The largest image laid out: far above any driver, small enough to hold in memory.
constexpr uint32_t ImageSizeMax = 16 * 1024 * 1024;

// `name` only names the file in messages. `base` must be 4 KiB aligned.
std::optional<LoadedImage> LoadPeImage(const std::vector<uint8_t>& file, uint64_t base,
                                       const std::string& name, std::string& error);

} // namespace sim::image
