// The image loader: what it refuses (each with the file and the field named), among it every image
// whose parts cannot be protected apart, and how it lays an accepted image out (sections in place
// up to their virtual size, each page with its section's access, 64-bit relocations moved by the
// distance from the preferred base). `firmware ffs` reads an image's headers with the same reader.
#include "model/image/PeImage.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using support::PeOffsets;
using namespace sim::image;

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
    {"SectionPastFile",
     [](auto& f) { Poke(f, PeOffsets::Text + PeOffsets::RawOffset, uint32_t{0x1300}); },
     "section .text"},
    {"SectionPastImage",
     [](auto& f) { Poke(f, PeOffsets::Text + PeOffsets::Rva, uint32_t{0x4000}); }, "section .text"},
    {"SectionsOutOfOrder",
     [](auto& f) { Poke(f, PeOffsets::Reloc + PeOffsets::Rva, uint32_t{0x1000}); },
     "section .reloc"},
    // Raw data longer than the section may be padding, but not padding past the image's end.
    {"RawDataPastTheImage",
     [](auto& f) {
       Poke(f, PeOffsets::SizeOfImage, uint32_t{0x3100});
       Poke(f, PeOffsets::Reloc + PeOffsets::VirtualSize, uint32_t{0x100});
     },
     "section .reloc"},
    {"EntryOutsideCode", [](auto& f) { Poke(f, PeOffsets::Entry, uint32_t{0x2004}); },
     "entry point"},
    {"RelocationKindHigh", [](auto& f) { Poke(f, PeOffsets::RelocFile + 8, uint16_t{0x3010}); },
     "base relocation"},
    {"RelocationPastImage", [](auto& f) { Poke(f, PeOffsets::RelocFile, uint32_t{0x3FFC}); },
     "base relocation"},
    {"RelocationBlockTooLong", [](auto& f) { Poke(f, PeOffsets::RelocFile + 4, uint32_t{0x100}); },
     "base-relocation block"},
    {"Truncated", [](auto& f) { f.resize(0x100); }, "optional header size"},
    {"HeadersPastFile", [](auto& f) { f.resize(0x160); }, "size of headers"},
    {"SectionTablePastFile", [](auto& f) { Poke(f, PeOffsets::Coff + 2, uint16_t{200}); },
     "section table"},
    {"Empty", [](auto& f) { f.clear(); }, "DOS signature"},
    // What a protecting loader cannot map: sections sharing pages, a section it would have to
    // make both writable and executable.
    {"SectionsAlignedTo32Bytes",
     [](auto& f) { Poke(f, PeOffsets::SectionAlignment, uint32_t{0x20}); }, "section alignment"},
    {"SectionAlignmentNotAPowerOfTwo",
     [](auto& f) { Poke(f, PeOffsets::SectionAlignment, uint32_t{0x3000}); }, "section alignment"},
    {"SectionOffItsAlignment",
     [](auto& f) { Poke(f, PeOffsets::Data + PeOffsets::Rva, uint32_t{0x2020}); }, "section .data"},
    {"WritableCode",
     [](auto& f) { Poke(f, PeOffsets::Text + PeOffsets::Flags, uint32_t{0xE0000020}); },
     "section .text"},
    {"FileAlignmentZero", [](auto& f) { Poke(f, PeOffsets::FileAlignment, uint32_t{0}); },
     "file alignment"},
    {"FileAlignmentThree", [](auto& f) { Poke(f, PeOffsets::FileAlignment, uint32_t{3}); },
     "file alignment"},
};

class PeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(PeRefusal, NamesTheFileAndTheField) {
  std::vector<uint8_t> file =
      support::BuildPeImage({{0xC3}, {static_cast<uint16_t>(0xA000 | 0x10)}});
  GetParam().damage(file);
  std::string error;
  EXPECT_FALSE(LoadPeImage(file, LoadBase, "bad.efi", error));
  EXPECT_EQ(error.rfind(std::string("bad.efi: ") + GetParam().field + ":", 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(Loader, PeRefusal, testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeLoader, LaysOutTheSectionAndMovesEachRelocation) {
  // Two 64-bit addresses at 0x10 and 0x18 of the code page, one relocated.
  std::vector<uint8_t> code(0x20, 0x90);
  const uint64_t preferred = 0x140000000;
  const uint64_t slot = preferred + 0x1008;
  std::memcpy(code.data() + 0x10, &slot, 8);
  std::memcpy(code.data() + 0x18, &slot, 8);
  std::string error;
  const auto image =
      LoadPeImage(support::BuildPeImage({code, {static_cast<uint16_t>(0xA000 | 0x10)}}), LoadBase,
                  "ok.efi", error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->relocations, 1u);
  EXPECT_EQ(image->entryRva, 0x1000u);
  ASSERT_EQ(image->bytes.size(), PeOffsets::ImageSize);
  uint64_t moved = 0, kept = 0;
  std::memcpy(&moved, image->bytes.data() + 0x1010, 8);
  std::memcpy(&kept, image->bytes.data() + 0x1018, 8);
  EXPECT_EQ(moved, LoadBase + 0x1008);
  EXPECT_EQ(kept, slot);
  EXPECT_EQ(image->bytes[0x1000], 0x90);
  ASSERT_EQ(image->code.size(), 1u);
  EXPECT_EQ(image->code[0].rva, 0x1000u);
}

// Every page once, each with its section's access; the headers' page read-only.
TEST(PeLoader, GivesEachPageItsSectionsAccess) {
  std::string error;
  const auto image =
      LoadPeImage(support::BuildPeImage({{0xC3}, {}, LoadBase}), LoadBase, "ok.efi", error);
  ASSERT_TRUE(image) << error;
  struct Expected {
    const char* name;
    uint32_t rva;
    uint8_t access;
  };
  const Expected expected[] = {{"headers", 0x0000, AccessRead},
                               {".text", 0x1000, AccessRead | AccessExecute},
                               {".data", 0x2000, AccessRead | AccessWrite},
                               {".reloc", 0x3000, AccessRead}};
  ASSERT_EQ(image->regions.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(image->regions[i].name, expected[i].name);
    EXPECT_EQ(image->regions[i].rva, expected[i].rva);
    EXPECT_EQ(image->regions[i].size, PageSize);
    EXPECT_EQ(image->regions[i].access, expected[i].access);
  }
}

// Raw data past the virtual size is the file's padding: it stays out of the image, where the
// section's page ends in zeros and the next section keeps its own bytes.
TEST(PeLoader, CopiesRawDataOnlyUpToTheVirtualSize) {
  support::PeImageParts parts{{0xC3}, {static_cast<uint16_t>(0xA000 | 0x10)}};
  parts.data.assign(0x1100, 0xAA);
  parts.dataVirtualSize = 0x10;
  parts.dataRawSize = 0x1100; // as far as 0x3100: into .reloc, were it copied
  const std::vector<uint8_t> file = support::BuildPeImage(parts);
  std::string error;
  const auto image = LoadPeImage(file, LoadBase, "padded.efi", error);
  ASSERT_TRUE(image) << error;
  const auto data = image->bytes.begin() + PeOffsets::DataRva;
  EXPECT_EQ(std::count(data, data + 0x10, 0xAA), 0x10);
  EXPECT_EQ(std::count(data + 0x10, data + 0x1000, 0), 0x1000 - 0x10);
  EXPECT_TRUE(std::equal(image->bytes.begin() + PeOffsets::RelocRva,
                         image->bytes.begin() + PeOffsets::RelocRva + 0x200,
                         file.begin() + PeOffsets::RelocFile));
  EXPECT_EQ(image->relocations, 1u);
}

TEST(PeLoader, AnImageWithoutRelocationsLoadsOnlyAtItsBase) {
  const std::vector<uint8_t> file = support::BuildPeImage({{0xC3}, {}, LoadBase});
  std::string error;
  EXPECT_TRUE(LoadPeImage(file, LoadBase, "fixed.efi", error)) << error;
  EXPECT_FALSE(LoadPeImage(file, LoadBase + 0x10000, "fixed.efi", error));
  EXPECT_NE(error.find("fixed.efi: base-relocation directory:"), std::string::npos) << error;
}

// A name from the file is printed escaped: no image puts a control sequence on the terminal.
TEST(PeLoader, PrintsASectionNameEscaped) {
  std::vector<uint8_t> file = support::BuildPeImage({{0xC3}, {}, LoadBase});
  std::memcpy(file.data() + PeOffsets::Text, "\x1B[2J\\x", 7);
  Poke(file, PeOffsets::Text + PeOffsets::Flags, uint32_t{0xE0000020});
  std::string error;
  EXPECT_FALSE(LoadPeImage(file, LoadBase, "named.efi", error));
  EXPECT_EQ(error.rfind("named.efi: section \\x1B[2J\\\\x: writable and executable", 0), 0u)
      << error;
}

#ifdef KORRIN_FIRMWARE_COMMANDS
// The driver's file is made only from an image this loader takes.
TEST(PeLoader, FirmwareFfsRefusesWhatTheLoaderRefuses) {
  std::vector<uint8_t> file = support::BuildPeImage({{0xC3}, {}, LoadBase});
  Poke(file, PeOffsets::SectionAlignment, uint32_t{0x20});
  const scenario::TempFile image("unprotectable.efi", std::string(file.begin(), file.end()));
  const scenario::TempFile ffs("unprotectable.ffs");
  const scenario::CliRun run =
      scenario::RunCli({"firmware", "ffs", image.Path(), "-o", ffs.Path()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("refused: " + image.Path() + ": section alignment: 0x20"),
            std::string::npos)
      << run.err;
}
#endif

} // namespace
