// The instruction-length walk that finds the built images' CPU-operation sites, against
// llvm-objdump's disassembly of the same code: the same instruction starts, the same sites.
#include "model/image/CpuSites.h"
#include "model/image/PeImage.h"
#include "tests/support/Cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

// Steps through each code range of a built image by instruction length and holds the result to
// what llvm-objdump prints for the same file. The disassembly becomes one map from address to
// mnemonic, and both expected sets, instruction starts and CPU-operation sites, are drawn from it.
// Everything is keyed by absolute address, so the image has to be loaded at the base the
// disassembler uses.
struct ImageCase {
  const char* name;
  const char* path;
};

// Each instruction's address and mnemonic, as llvm-objdump prints them.
std::map<uint64_t, std::string> Disassembly(const std::string& path) {
  std::map<uint64_t, std::string> lines;
  // Standard error is dropped, so a missing tool just gives no lines; the empty map then makes the
  // test skip.
  const std::string command = "llvm-objdump -d --no-show-raw-insn '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return lines;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    unsigned long long address = 0;
    char mnemonic[64] = {};
    // Both fields must parse: " 1000: pushq" gives 0x1000 and "pushq", while a heading such as
    // "1000 <.text>:" stops at the missing colon and is passed over.
    if (std::sscanf(line, " %llx: %63s", &address, mnemonic) == 2) {
      lines[address] = mnemonic;
    }
  }
  ::pclose(pipe);
  return lines;
}

class BuiltImageCode : public testing::TestWithParam<ImageCase> {};

TEST_P(BuiltImageCode, WalkAgreesWithTheDisassembler) {
  std::ifstream in(GetParam().path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  std::string error;
  // This first load, at base 0, serves only to learn the preferred base.
  auto image = sim::image::LoadPeImage(file, 0, GetParam().path, error);
  ASSERT_TRUE(image) << error;
  // Laid out at its preferred base, so addresses match the disassembler's.
  image = sim::image::LoadPeImage(file, image->preferredBase, GetParam().path, error);
  ASSERT_TRUE(image) << error;
  const std::map<uint64_t, std::string> objdump = Disassembly(GetParam().path);
  if (objdump.empty()) {
    GTEST_SKIP() << "llvm-objdump not found";
  }
  std::set<uint64_t> starts;
  for (const sim::image::CodeRange& range : image->code) {
    // The step is the decoded length: lengths 1 and 3 from offset 0 record starts 0 and 1, then
    // continue at 4.
    for (size_t at = 0; at < range.size;) {
      const auto length =
          sim::image::InstructionLength(image->bytes.data() + range.rva + at, range.size - at);
      ASSERT_TRUE(length) << "no length at " << std::hex << image->base + range.rva + at;
      starts.insert(image->base + range.rva + at);
      at += *length;
    }
  }
  std::set<uint64_t> expected;
  std::set<uint64_t> expectedSites;
  for (const auto& [address, mnemonic] : objdump) {
    expected.insert(address);
    // Port accesses and int3 are not counted as sites here.
    if (mnemonic == "cli" || mnemonic == "sti" || mnemonic == "pushfq" || mnemonic == "popfq" ||
        mnemonic == "pause") {
      expectedSites.insert(address);
    }
  }
  // Comparing whole sets catches an extra start as well as a missed one.
  EXPECT_EQ(starts, expected);
  std::set<uint64_t> sites;
  for (const sim::image::CpuSite& site : sim::image::FindCpuSites(*image)) {
    sites.insert(site.address);
  }
  EXPECT_EQ(sites, expectedSites);
}

const ImageCase Images[] = {
    {"Korrin", KORRIN_IMAGE_DRIVER},
    {"KorrinUsb", KORRIN_IMAGE_DRIVER_USB},
};
INSTANTIATE_TEST_SUITE_P(Images, BuiltImageCode, testing::ValuesIn(Images), support::CaseName{});

} // namespace
