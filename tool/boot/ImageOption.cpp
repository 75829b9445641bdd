#include "tool/boot/ImageOption.h"

#include "model/machine/Printable.h"
#include "tool/files/InputFile.h"

#include <zlib.h>

#include <cstdio>

namespace sim::tool {

namespace {

// The note for an image of the other build than the tool's, or empty. The board decides only
// whether there is a debug port to send to: a USB build on a board without one, or whose
// controller the earlier boot phase left unassigned (base 0), rightly sends nothing.
std::string BuildNote(const BoardConfig& board, const BootResult& result, bool usbBuild) {
  const bool sent = result.usbTransactions != 0;
  if (!usbBuild && sent) {
    return "the image sent output to the USB debug port, as a USB build does: korrin-sim-usb is "
           "its tool (--usb-out has the bytes either way)";
  }
  const bool debugPort = board.kind == BoardKind::Default && board.ehciMemoryBase != 0;
  if (usbBuild && !sent && debugPort && result.stopped.empty() && !result.trapped) {
    return "the image sent nothing to the USB debug port, as a build without USB output does: "
           "korrin-sim is its tool";
  }
  return {};
}

} // namespace

std::optional<ImageOption> LoadImageOption(const std::string& path, std::string& error) {
  if (!image::EmulatorAvailable()) {
    error = image::EmulatorMissing;
    return std::nullopt;
  }
  const std::optional<std::string> file = files::ReadInputFile(path, image::ImageSizeMax, error);
  if (!file) {
    return std::nullopt;
  }
  ImageOption option;
  option.path = path;
  option.bytes = file->size();
  const std::vector<uint8_t> bytes(file->begin(), file->end());
  option.crc32 = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
  std::optional<image::LoadedImage> loaded =
      image::LoadPeImage(bytes, image::ImageBase, path, error);
  if (!loaded) {
    return std::nullopt;
  }
  option.loaded = std::move(*loaded);
  return option;
}

std::string ImageBlocksText(const ImageOption& image) {
  char crc[16];
  std::snprintf(crc, sizeof crc, "0x%08X", image.crc32);
  return image::FormatBlockCoverage(image.blocks, "the basic blocks of '" + Printable(image.path) +
                                                      "' (crc32 " + crc +
                                                      "): image offset, bytes, 1 when the boot "
                                                      "ran it");
}

std::string ImageSummaryText(const ImageOption& image, const BoardConfig& board,
                             const BootResult& result, bool usbBuild, std::string_view toolName) {
  const std::string me = std::string(toolName) + ": ";
  char crc[16];
  std::snprintf(crc, sizeof crc, "0x%08X", image.crc32);
  std::string text = me + "image '" + image.path + "', " + std::to_string(image.bytes) +
                     " bytes, crc32 " + crc + ", run under CPU emulation\n";
  const std::string note = BuildNote(board, result, usbBuild);
  if (!note.empty()) {
    text += me + "note: " + note + "\n";
  }
  return text;
}

nlohmann::ordered_json ImageSummaryJson(const ImageOption& image, const BoardConfig& board,
                                        const BootResult& result, bool usbBuild) {
  const std::string note = BuildNote(board, result, usbBuild);
  return {
      {"file", image.path},
      {"bytes", image.bytes},
      {"crc32", image.crc32},
      {"note", note.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(note)},
      {"stopped", result.stopped.empty() ? nlohmann::ordered_json(nullptr)
                                         : nlohmann::ordered_json(result.stopped)},
  };
}

} // namespace sim::tool
