// The image loader on any bytes: it refuses with a message naming the file, or lays out an image
// whose every part lies inside what it laid out: the entry point in code, each code range inside
// the bytes; the CPU-site decoder then walks that code without reading past it.
#include "model/image/CpuSites.h"
#include "model/image/PeImage.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  constexpr uint64_t Base = 0x100400000;
  std::string error;
  const auto image = sim::image::LoadPeImage(file, Base, "fuzz.efi", error);
  if (!image) {
    if (error.rfind("fuzz.efi: ", 0) != 0) {
      std::abort();
    }
    return 0;
  }
  bool entryInCode = false;
  for (const sim::image::CodeRange& range : image->code) {
    if (range.rva > image->bytes.size() || range.size > image->bytes.size() - range.rva) {
      std::abort();
    }
    entryInCode =
        entryInCode || (image->entryRva >= range.rva && image->entryRva - range.rva < range.size);
  }
  if (!entryInCode || image->base != Base) {
    std::abort();
  }
  for (const sim::image::CpuSite& site : sim::image::FindCpuSites(*image)) {
    if (site.address < Base || site.address - Base >= image->bytes.size()) {
      std::abort();
    }
  }
  return 0;
}
