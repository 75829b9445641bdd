#include "tests/support/ImageBlocks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace support {

namespace {

namespace fs = std::filesystem;

std::map<std::string, sim::image::BlockCoverage>& Recorded() {
  static std::map<std::string, sim::image::BlockCoverage> recorded;
  return recorded;
}

std::string RecordName(const testing::TestInfo& test) {
  std::string name = std::string(test.test_suite_name()) + "." + test.name();
  for (char& c : name) {
    c = c == '/' ? '~' : c;
  }
  return name;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class BlocksWriter : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    const fs::path dir = KORRIN_IMAGE_BLOCKS_DIR;
    const std::string name = RecordName(test);
    for (auto& [path, blocks] : Recorded()) {
      sim::tool::ImageOption image = ShippedImage(path);
      image.blocks = blocks;
      Write(dir / fs::path(path).filename() / (name + ".blocks"),
            sim::tool::ImageBlocksText(image));
    }
    Recorded().clear();
    Write(dir / "tests" / name, "");
  }
};

[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new BlocksWriter);
  return true;
}();

} // namespace

const sim::tool::ImageOption& ShippedImage(const std::string& path) {
  static std::map<std::string, std::unique_ptr<sim::tool::ImageOption>> images;
  std::unique_ptr<sim::tool::ImageOption>& image = images[path];
  if (!image) {
    std::string error;
    std::optional<sim::tool::ImageOption> loaded = sim::tool::LoadImageOption(path, error);
    if (!loaded) {
      ADD_FAILURE() << error;
      loaded.emplace();
    }
    image = std::make_unique<sim::tool::ImageOption>(std::move(*loaded));
  }
  return *image;
}

void RecordImageBlocks(const std::string& path, const sim::image::BlockCoverage& blocks) {
  if (!Recorded()[path].Merge(blocks)) {
    ADD_FAILURE() << path << ": blocks of another image recorded under its name";
  }
}

} // namespace support
