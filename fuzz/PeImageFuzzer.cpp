// The image loader on any bytes: it refuses with a message naming the file, or lays out an image
// whose every part lies inside what it laid out: the entry point in code, each code range inside
// the bytes, every page in one region of one access; the decoder then reads that code without
// reading past it.
#include "model/image/PeImage.h"
#ifdef KORRIN_IMAGE_EMULATOR
#include "model/image/ImageCode.h"
#endif

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  constexpr uint64_t Base = 0x100400000;
  std::string error;
  const auto image = sim::image::LoadPeImage(file, Base, "fuzz.efi", error);
  if (!image) {
    Check(error.rfind("fuzz.efi: ", 0) == 0);
    return 0;
  }
  bool entryInCode = false;
  for (const sim::image::CodeRange& range : image->code) {
    Check(range.rva <= image->bytes.size() && range.size <= image->bytes.size() - range.rva);
    entryInCode =
        entryInCode || (image->entryRva >= range.rva && image->entryRva - range.rva < range.size);
  }
  Check(entryInCode && image->base == Base);
  uint64_t mapped = 0;
  for (const sim::image::ImageRegion& region : image->regions) {
    Check(region.rva == mapped && region.size % sim::image::PageSize == 0);
    Check((region.access & sim::image::AccessWrite) == 0 ||
          (region.access & sim::image::AccessExecute) == 0);
    mapped += region.size;
  }
  Check(mapped >= image->bytes.size() && mapped - image->bytes.size() < sim::image::PageSize);
#ifdef KORRIN_IMAGE_EMULATOR
  const sim::image::ImageCode code(*image);
  for (const sim::image::CpuSite& site : code.Sites()) {
    Check(site.address >= Base && site.address - Base < image->bytes.size());
  }
  for (const sim::image::CodeBlock& block : code.Blocks()) {
    Check(block.size != 0 && block.rva + uint64_t{block.size} <= image->bytes.size());
  }
#endif
  return 0;
}
