// --image: a built image read, checked and laid out before the boot, then run on the same board
// in place of the tool's own build; the summary names it, and says so when the image and the tool
// are of different builds (USB debug-port output on in one, off in the other). --image-blocks
// lists the image's basic blocks, each with whether the boot ran it.
#pragma once

#include "model/board/Boot.h"
#include "model/image/GuestLayout.h"
#include "model/image/ImageRun.h"
#include "model/image/PeImage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sim::tool {

struct ImageOption {
  std::string path;
  uint64_t bytes = 0;
  uint32_t crc32 = 0;
  image::LoadedImage loaded;
  image::BlockCoverage blocks; // filled by the boot when --image-blocks asks for it
};

// The image at `path`, laid out for the emulator; none with `error` naming the file and the field.
std::optional<ImageOption> LoadImageOption(const std::string& path, std::string& error);

// What the summary adds after an image's boot: a line each, "TOOL: " first.
std::string ImageSummaryText(const ImageOption& image, const BoardConfig& board,
                             const BootResult& result, bool usbBuild, std::string_view toolName);
// The blocks file (model/image/BlockCoverage.h): a comment line naming the image and its CRC, then
// a block a line: its image offset, its size and 1 when the boot ran it, else 0.
std::string ImageBlocksText(const ImageOption& image);

nlohmann::ordered_json ImageSummaryJson(const ImageOption& image, const BoardConfig& board,
                                        const BootResult& result, bool usbBuild);

} // namespace sim::tool
