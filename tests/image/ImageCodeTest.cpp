// The decoder's reading of the built images (model/image/ImageCode.h) against llvm-objdump's
// disassembly of the same code: the same instruction starts, the same CPU-operation sites, and
// blocks that start at every branch target and after every control transfer the disassembler
// shows.
#include "model/image/ImageCode.h"
#include "model/image/PeImage.h"
#include "tests/support/Cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

struct ImageCase {
  const char* name;
  const char* path;
};

struct Line {
  std::string mnemonic;
  std::string operands;
};

// Each instruction's address, mnemonic and operands, as llvm-objdump prints them.
std::map<uint64_t, Line> Disassembly(const std::string& path) {
  std::map<uint64_t, Line> lines;
  const std::string command = "llvm-objdump -d --no-show-raw-insn '" + path + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return lines;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    unsigned long long address = 0;
    char mnemonic[64] = {};
    int consumed = 0;
    if (std::sscanf(line, " %llx: %63s %n", &address, mnemonic, &consumed) >= 2) {
      lines[address] = {mnemonic, line + consumed};
    }
  }
  ::pclose(pipe);
  return lines;
}

bool Transfers(const std::string& mnemonic) {
  static const std::regex transfer("j.*|call.*|ret.*|int3|ud2|hlt|iret.*");
  return std::regex_match(mnemonic, transfer);
}

class BuiltImageCode : public testing::TestWithParam<ImageCase> {};

TEST_P(BuiltImageCode, DecoderAgreesWithTheDisassembler) {
  std::ifstream in(GetParam().path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  std::string error;
  auto image = sim::image::LoadPeImage(file, 0, GetParam().path, error);
  ASSERT_TRUE(image) << error;
  // Laid out at its preferred base, so addresses match the disassembler's.
  image = sim::image::LoadPeImage(file, image->preferredBase, GetParam().path, error);
  ASSERT_TRUE(image) << error;
  const std::map<uint64_t, Line> objdump = Disassembly(GetParam().path);
  if (objdump.empty()) {
    GTEST_SKIP() << "llvm-objdump not found";
  }
  const sim::image::ImageCode code(*image);
  std::set<uint64_t> starts, expected, sites, expectedSites;
  for (const uint32_t rva : code.Instructions()) {
    starts.insert(image->base + rva);
  }
  for (const auto& [address, line] : objdump) {
    expected.insert(address);
    if (std::regex_match(line.mnemonic, std::regex("cli|sti|pushfq|popfq|pause"))) {
      expectedSites.insert(address);
    }
  }
  EXPECT_EQ(starts, expected);
  for (const sim::image::CpuSite& site : code.Sites()) {
    sites.insert(site.address);
  }
  EXPECT_EQ(sites, expectedSites);

  // A direct branch's target and the instruction after a transfer each start a block (or, after
  // a return or jump, the breakpoint fill that is none).
  std::set<uint64_t> blockStarts;
  for (const sim::image::CodeBlock& block : code.Blocks()) {
    blockStarts.insert(image->base + block.rva);
  }
  for (auto line = objdump.begin(); line != objdump.end(); ++line) {
    unsigned long long target = 0;
    if (Transfers(line->second.mnemonic) &&
        std::sscanf(line->second.operands.c_str(), "0x%llx", &target) == 1) {
      EXPECT_EQ(blockStarts.count(target), 1u) << "target of " << std::hex << line->first;
    }
    const auto next = std::next(line);
    if (Transfers(line->second.mnemonic) && next != objdump.end() &&
        next->second.mnemonic != "int3") {
      EXPECT_EQ(blockStarts.count(next->first), 1u) << "after " << std::hex << line->first;
    }
  }
}

const ImageCase Images[] = {
    {"Korrin", KORRIN_IMAGE_DRIVER},
    {"KorrinUsb", KORRIN_IMAGE_DRIVER_USB},
    {"KorrinProduction", KORRIN_IMAGE_DRIVER_PRODUCTION},
};
INSTANTIATE_TEST_SUITE_P(Images, BuiltImageCode, testing::ValuesIn(Images), support::CaseName{});

} // namespace
