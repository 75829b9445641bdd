// Korrin.efi as a protecting loader meets it, and two damaged copies of it: code marked writable
// as well, which no protection can honour, is refused before the boot; data marked read-only,
// which the driver writes, ends the boot at its first write with a model fault that names the
// instruction, the address and the section.
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr size_t PeOffsetField = 0x3C;
constexpr size_t OptionalSizeField = 4 + 16; // past the signature, in the COFF header
constexpr size_t SectionTableStart = 4 + 20; // past the signature and the COFF header
constexpr size_t SectionHeaderSize = 40;
constexpr size_t FlagsField = 36;
constexpr uint32_t MemWrite = 0x80000000;

std::vector<uint8_t> Image() {
  std::ifstream in(KORRIN_IMAGE_DRIVER, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

template <typename T> T At(const std::vector<uint8_t>& file, size_t offset) {
  T value{};
  std::memcpy(&value, file.data() + offset, sizeof value);
  return value;
}

// The file offset of the flags of the section called `name`.
size_t FlagsOf(const std::vector<uint8_t>& file, const char* name) {
  const auto pe = At<uint32_t>(file, PeOffsetField);
  const auto optionalSize = At<uint16_t>(file, pe + OptionalSizeField);
  for (size_t at = pe + SectionTableStart + optionalSize; at + SectionHeaderSize <= file.size();
       at += SectionHeaderSize) {
    if (std::strncmp(reinterpret_cast<const char*>(file.data() + at), name, 8) == 0) {
      return at + FlagsField;
    }
  }
  ADD_FAILURE() << "no section " << name;
  return 0;
}

scenario::CliRun Boot(const std::vector<uint8_t>& image, const std::string& json) {
  const scenario::TempFile file("damaged.efi", std::string(image.begin(), image.end()));
  return scenario::RunCli(
      {"--ideal-devices", "--image", file.Path(), "--summary-json", json, "-o", "/dev/null"});
}

TEST(DamagedImage, WritableCodeIsRefusedBeforeTheBoot) {
  std::vector<uint8_t> image = Image();
  const size_t flags = FlagsOf(image, ".text");
  ASSERT_NE(flags, 0u);
  const uint32_t damaged = At<uint32_t>(image, flags) | MemWrite;
  std::memcpy(image.data() + flags, &damaged, sizeof damaged);
  const scenario::TempFile json("damaged.json");
  const scenario::CliRun run = Boot(image, json.Path());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(": section .text: writable and executable (flags 0xE0000020): no "
                         "protection allows both"),
            std::string::npos)
      << run.err;
}

TEST(DamagedImage, ReadOnlyDataEndsTheBootAtTheFirstWrite) {
  std::vector<uint8_t> image = Image();
  const size_t flags = FlagsOf(image, ".data");
  ASSERT_NE(flags, 0u);
  const uint32_t damaged = At<uint32_t>(image, flags) & ~MemWrite;
  std::memcpy(image.data() + flags, &damaged, sizeof damaged);
  const scenario::TempFile json("damaged.json");
  const scenario::CliRun run = Boot(image, json.Path());
  EXPECT_EQ(run.status, 1);
  const std::regex fault("the image wrote [0-9]+ bytes? at 0x[0-9A-F]+ \\(image offset "
                         "0x[0-9A-F]+, \\.data\\+0x[0-9A-F]+, read-only\\), by 'mov [^']+' at "
                         "0x[0-9A-F]+ \\(image offset 0x[0-9A-F]+, \\.text\\+0x[0-9A-F]+, read "
                         "and execute\\)");
  EXPECT_TRUE(std::regex_search(run.err, fault)) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(json.Read(), nullptr, false);
  ASSERT_FALSE(summary.is_discarded());
  EXPECT_TRUE(std::regex_search(summary["image"].value("stopped", ""), fault)) << summary.dump();
  ASSERT_TRUE(summary.contains("model_faults")) << summary.dump();
  EXPECT_TRUE(std::regex_search(summary["model_faults"].dump(), fault)) << summary.dump();
}

} // namespace
