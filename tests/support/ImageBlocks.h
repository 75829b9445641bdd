// The shipped images' basic blocks the suite's image tests execute. Each test's runs of a built
// image mark its blocks here; when the test ends they are written to KORRIN_IMAGE_BLOCKS_DIR as
// IMAGE/TEST.blocks (the --image-blocks format, the image's CRC in its first line), and
// tests/TEST says the test ran, blocks or none. tests/image/BlockCoverage.py merges them over the
// suite and reports each image's blocks per function. TEST is the test's CTest name with '/' as
// '~'.
#pragma once

#include "model/image/BlockCoverage.h"
#include "tool/boot/ImageOption.h"

#include <string>

namespace support {

// The built image at `path` as --image loads it, read once.
const sim::tool::ImageOption& ShippedImage(const std::string& path);

// Marks, for the running test, the blocks of the image at `path` that a run executed.
void RecordImageBlocks(const std::string& path, const sim::image::BlockCoverage& blocks);

} // namespace support
