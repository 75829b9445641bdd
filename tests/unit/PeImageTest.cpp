// The image loader: what it refuses (each with the file and the field named) and how it lays an
// accepted image out (sections in place, 64-bit relocations moved by the distance from the
// preferred base).
#include "model/image/PeImage.h"
#include "tests/support/PeBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using support::PeOffsets;

// Differs from the 0x140000000 the built image prefers by default, so a load here has to move each
// relocation by -0x3FC00000.
constexpr uint64_t LoadBase = 0x100400000;

// The type of value sets the width of the field, and memcpy allows an unaligned offset. Nothing
// checks the range, so the whole value must lie inside the file.
template <typename T> void Poke(std::vector<uint8_t>& file, size_t at, T value) {
  std::memcpy(file.data() + at, &value, sizeof value);
}

// One way to spoil a well-formed file: damage edits the bytes in place and may also shorten them.
struct Refusal {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* field; // what the message must name
};

// Each row spoils one thing, so the check it names is the one that answers. RelocationPastImage
// moves the block's page to 0x2FFC; its entry at offset 0x10 then points to 0x300C, beyond an
// image of 0x3000 bytes. RelocationKindHigh turns the entry 0xA010 into 0x3010: the top four bits
// are the kind, and kind 3 patches 32 bits where kind 10 patches 64.
const Refusal Refusals[] = {
    {"NotMz", [](auto& f) { f[0] = 'X'; }, "DOS signature"},
    {"NoPeSignature", [](auto& f) { f[0x41] = 'X'; }, "PE signature"},
    {"PeOffsetPastEnd", [](auto& f) { Poke(f, 0x3C, uint32_t{0xFFFFFF}); }, "PE signature"},
    {"Machine386", [](auto& f) { Poke(f, PeOffsets::Machine, uint16_t{0x014C}); }, "machine"},
    {"NotExecutable", [](auto& f) { Poke(f, PeOffsets::Characteristics, uint16_t{0x20}); },
     "characteristics"},
    {"Pe32Magic", [](auto& f) { Poke(f, PeOffsets::Optional, uint16_t{0x10B}); },
     "optional header magic"},
    {"Application", [](auto& f) { Poke(f, PeOffsets::Subsystem, uint16_t{0x0A}); }, "subsystem"},
    {"RuntimeDriver", [](auto& f) { Poke(f, PeOffsets::Subsystem, uint16_t{0x0C}); }, "subsystem"},
    {"SectionPastFile", [](auto& f) { Poke(f, PeOffsets::TextRawOffset, uint32_t{0x1300}); },
     "section .text"},
    {"SectionPastImage", [](auto& f) { Poke(f, PeOffsets::Sections + 12, uint32_t{0x2800}); },
     "section .text"},
    {"EntryOutsideCode", [](auto& f) { Poke(f, PeOffsets::Entry, uint32_t{0x2004}); },
     "entry point"},
    {"RelocationKindHigh", [](auto& f) { Poke(f, PeOffsets::RelocFile + 8, uint16_t{0x3010}); },
     "base relocation"},
    {"RelocationPastImage", [](auto& f) { Poke(f, PeOffsets::RelocFile, uint32_t{0x2FFC}); },
     "base relocation"},
    {"RelocationBlockTooLong", [](auto& f) { Poke(f, PeOffsets::RelocFile + 4, uint32_t{0x100}); },
     "base-relocation block"},
    {"Truncated", [](auto& f) { f.resize(0x100); }, "optional header size"},
    {"HeadersPastFile", [](auto& f) { f.resize(0x160); }, "size of headers"},
    {"SectionTablePastFile", [](auto& f) { Poke(f, PeOffsets::Coff + 2, uint16_t{200}); },
     "section table"},
    {"Empty", [](auto& f) { f.clear(); }, "DOS signature"},
};

class PeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PeRefusal, NamesTheFileAndTheField) {
  // One return instruction as code, and one 64-bit relocation at offset 0x10 so that the
  // relocation rows have an entry to damage.
  std::vector<uint8_t> file =
      support::BuildPeImage({{0xC3}, {static_cast<uint16_t>(0xA000 | 0x10)}});
  GetParam().damage(file);
  std::string error;
  EXPECT_FALSE(sim::image::LoadPeImage(file, LoadBase, "bad.efi", error));
  // rfind at position 0 is a prefix test. The colon closes the field name, so a longer name that
  // starts with the same words does not pass.
  EXPECT_EQ(error.rfind(std::string("bad.efi: ") + GetParam().field + ":", 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(Loader, PeRefusal, testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Both slots hold 0x140001008, but only the one at 0x10 has a relocation entry. It must become
// 0x100401008 while the other keeps its value, which shows that the loader follows the entries and
// not the contents.
TEST(PeLoader, LaysOutTheSectionAndMovesEachRelocation) {
  // Two 64-bit addresses at 0x10 and 0x18 of the code page, one relocated.
  std::vector<uint8_t> code(0x20, 0x90);
  const uint64_t preferred = 0x140000000;
  const uint64_t slot = preferred + 0x1008;
  std::memcpy(code.data() + 0x10, &slot, 8);
  std::memcpy(code.data() + 0x18, &slot, 8);
  std::string error;
  const auto image =
      sim::image::LoadPeImage(support::BuildPeImage({code, {static_cast<uint16_t>(0xA000 | 0x10)}}),
                              LoadBase, "ok.efi", error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->relocations, 1u);
  EXPECT_EQ(image->entryRva, 0x1000u);
  // Fatal on a mismatch, because the copies below read up to offset 0x1020.
  ASSERT_EQ(image->bytes.size(), 0x3000u);
  uint64_t moved = 0, kept = 0;
  std::memcpy(&moved, image->bytes.data() + 0x1010, 8);
  std::memcpy(&kept, image->bytes.data() + 0x1018, 8);
  EXPECT_EQ(moved, LoadBase + 0x1008);
  EXPECT_EQ(kept, slot);
  EXPECT_EQ(image->bytes[0x1000], 0x90);
  ASSERT_EQ(image->code.size(), 1u);
  EXPECT_EQ(image->code[0].rva, 0x1000u);
}

TEST(PeLoader, AnImageWithoutRelocationsLoadsOnlyAtItsBase) {
  const std::vector<uint8_t> file = support::BuildPeImage({{0xC3}, {}, LoadBase});
  std::string error;
  EXPECT_TRUE(sim::image::LoadPeImage(file, LoadBase, "fixed.efi", error)) << error;
  // The same file 0x10000 higher: without relocation entries its addresses cannot be adjusted, so
  // the load must fail and name the directory.
  EXPECT_FALSE(sim::image::LoadPeImage(file, LoadBase + 0x10000, "fixed.efi", error));
  EXPECT_NE(error.find("fixed.efi: base-relocation directory:"), std::string::npos) << error;
}

} // namespace
