// --image: a built image read, checked and laid out before the boot, then run on the same board
// in place of the tool's own build; the summary names it, and says so when the image and the tool
// are of different builds (USB debug-port output on in one, off in the other).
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
};

// The image at `path`, laid out for the emulator; none with `error` naming the file and the field.
std::optional<ImageOption> LoadImageOption(const std::string& path, std::string& error);

// What the summary adds after an image's boot: a line each, "TOOL: " first.
std::string ImageSummaryText(const ImageOption& image, const BoardConfig& board,
                             const BootResult& result, bool usbBuild, std::string_view toolName);
nlohmann::ordered_json ImageSummaryJson(const ImageOption& image, const BoardConfig& board,
                                        const BootResult& result, bool usbBuild);

} // namespace sim::tool
