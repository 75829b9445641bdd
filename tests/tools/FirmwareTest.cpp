// The firmware command on Debian's unmodified OVMF images: their map, the driver's file put into
// the DXE volume and read back with every checksum, variables written into a copy of the store,
// and damaged inputs refused before anything is written.
#ifdef KORRIN_FIRMWARE_COMMANDS

#include "tests/tools/ToolRun.h"
#include "tool/firmware/FileBuild.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/Insert.h"
#include "tool/firmware/Lzma.h"
#include "tool/firmware/Parse.h"
#include "tool/firmware/VariableStore.h"
#include "tool/firmware/Walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using namespace sim::firmware;
namespace fs = std::filesystem;

// These tests build a small driver file in memory, put it into copies of Debian's OVMF images and
// parse the result again, so the parser checks what the builder and the inserter wrote. Some tests
// call the library on Bytes held in memory; others run the command through tools::RunCommand and
// read back its exit status, its output and the files it leaves. The Firmware fixture gives each
// test its own temporary directory and skips the test when an image is not installed. The LZMA
// test at the end needs no image, so it stands outside the fixture and runs either way.
const char* const Code = "/usr/share/OVMF/OVMF_CODE_4M.fd";
const char* const SecureCode = "/usr/share/OVMF/OVMF_CODE_4M.secboot.fd";
const char* const Vars = "/usr/share/OVMF/OVMF_VARS_4M.fd";
const char* const KeyedVars = "/usr/share/OVMF/OVMF_VARS_4M.ms.fd";

// A file that cannot be opened reads as empty, because the stream's iterator is at its end from
// the start. The size and parse checks after a call are what notice a missing output.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a command run by the next statement opens it.
void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Just enough of a PE image for the file builder: "MZ", the header offset, "PE\0\0".
Bytes FakeImage() {
  Bytes image(4096);
  for (size_t i = 0; i < image.size(); ++i) {
    // The cast keeps the low eight bits: at i = 100, 700 + 7 = 707 is stored as 195. The headers
    // below must be written after this fill, which would otherwise overwrite them.
    image[i] = static_cast<uint8_t>(i * 7 + i / 13);
  }
  image[0] = 'M';
  image[1] = 'Z';
  WriteLe(image.data() + 0x3C, 0x80, 4);
  // Little-endian, so the bytes in the image are 50 45 00 00, at the place that the field at 0x3C
  // names.
  WriteLe(image.data() + 0x80, 0x00004550, 4);
  return image;
}

Bytes DriverFile() {
  return MakeDriverFile(FakeImage(), {guids::KorrinFile, "Korrin", "0.1.0", 0});
}

class Firmware : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* path : {Code, SecureCode, Vars, KeyedVars}) {
      if (!fs::exists(path)) {
        // Skipping returns from SetUp before dir_ is set. TearDown still runs, and removing an
        // empty path removes nothing.
        GTEST_SKIP() << path << " missing (Debian package ovmf)";
      }
    }
    // The process id keeps test processes running side by side out of each other's directory.
    // TearDown removes it whole, so a check that an output does not exist cannot be misled by an
    // earlier test.
    dir_ = fs::temp_directory_path() / ("korrin-firmware-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Looks only at the volume's direct children and returns the first match, or null. The pointer is
// into the volume's own list, so the parsed nodes must outlive it.
const Node* FileNamed(const Node& volume, const std::string& name) {
  for (const Node& file : volume.children) {
    if (file.name == name) {
      return &file;
    }
  }
  return nullptr;
}

TEST_F(Firmware, MapsDebiansImagesThroughTheirCompressedSection) {
  for (const char* path : {Code, SecureCode}) {
    const Bytes image = ReadAll(path);
    const std::vector<Node> volumes = ParseImage(image);
    ASSERT_EQ(volumes.size(), 2u) << path; // the main volume and the reset vector's
    const std::vector<const Node*> dxe = FindDxeVolume(volumes, image);
    // flash volume > volume-image file > LZMA section > volume-image section > DXE volume
    ASSERT_EQ(dxe.size(), 5u) << path;
    // Index 2 is the LZMA section; its content holds the unpacked bytes in which the two inner
    // nodes were found.
    EXPECT_NE(dxe[2]->content, nullptr);
    EXPECT_TRUE(dxe.back()->erasePolarity);
    EXPECT_NE(FileNamed(*dxe.back(), "DxeCore"), nullptr);
    EXPECT_GT(dxe.back()->freeBytes, 0x100000u);
  }
  const tools::CommandRun map = tools::RunCommand({"firmware", "map", Code});
  ASSERT_EQ(map.status, 0) << map.err;
  // Each text is looked for anywhere in the output, so their order is not checked. The summary's 4
  // volumes include nested ones, where ParseImage returned only the 2 outermost. The counts belong
  // to the installed image and change with it.
  for (const char* line :
       {"volume FFS2", "section GUID_DEFINED EE4E5898-3914-4259-9D6E-DC7BD79403CF, LZMA",
        "DXE_CORE \"DxeCore\"", "DRIVER \"BdsDxe\"", "free space",
        "4 volumes, 128 files, 1 compressed sections"}) {
    EXPECT_NE(map.out.find(line), std::string::npos) << line;
  }
}

TEST_F(Firmware, ReadsDebiansVariableStores) {
  EXPECT_TRUE(ReadVariableStore(ReadAll(Vars)).variables.empty());
  const VariableStore keyed = ReadVariableStore(ReadAll(KeyedVars));
  EXPECT_TRUE(keyed.authenticated);
  for (const char* name : {"PK", "KEK", "db", "dbx"}) {
    // A deleted variable can still be listed under its name, so the name alone is not enough: the
    // record must be live.
    EXPECT_TRUE(std::any_of(keyed.variables.begin(), keyed.variables.end(),
                            [&](const StoreVariable& v) { return v.live && v.name == name; }))
        << name;
  }
}

TEST_F(Firmware, DriverFileHasItsSectionsAndChecksums) {
  const Bytes file = DriverFile();
  EXPECT_EQ(file[file::State], 0xF8); // complete (0x07), stored inverted for erase polarity 1
  EXPECT_EQ(file[file::Type], file::TypeDriver);
  // The checksum is whatever brings the bytes after the header to 0 modulo 256: a body summing to
  // 0x30 needs 0xD0. The sum is computed as int, so without the cast that would compare 0x100 with
  // 0.
  EXPECT_EQ(
      static_cast<uint8_t>(Sum8(file.data() + file::HeaderBytes, file.size() - file::HeaderBytes) +
                           file[file::DataChecksum]),
      0);
  const Node node = ParseFile(file, true);
  ASSERT_GE(node.children.size(), 4u);
  const Node& depex = node.children[0];
  ASSERT_EQ(depex.type, section::TypeDxeDepex);
  const Bytes want = {0x02, 0xE2, 0x68, 0x56, 0x1E, 0x81, 0x84, 0xD4, 0x11,
                      0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81, 0x08};
  // The section's body without its header. Comparing whole vectors also checks the length, so a
  // byte too many fails as well as a wrong one.
  EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(depex.offset + depex.headerBytes),
                  file.begin() + static_cast<ptrdiff_t>(depex.offset + depex.size)),
            want);
  const auto pe = std::find_if(node.children.begin(), node.children.end(),
                               [](const Node& s) { return s.type == section::TypePe32; });
  ASSERT_NE(pe, node.children.end());
  // It is the image after the section header that must be aligned, not the section. With a 4-byte
  // header and 32-byte alignment, the section itself starts at 28 modulo 32.
  EXPECT_EQ((pe->offset + pe->headerBytes) % ImageAlignment, 0u);
  EXPECT_EQ(pe->size - pe->headerBytes, FakeImage().size());
  EXPECT_EQ(node.name, "Korrin");
  EXPECT_EQ(node.children.back().type, section::TypeVersion);
  EXPECT_EQ(node.children.back().name, "0.1.0");
}

TEST_F(Firmware, InsertKeepsEveryChecksumAndReplacesItsOwnFile) {
  const Bytes original = ReadAll(Code);
  const Insertion first = InsertFile(original, DriverFile());
  EXPECT_FALSE(first.replaced);
  ASSERT_TRUE(first.imageOffset.has_value());
  EXPECT_EQ(*first.imageOffset % ImageAlignment, 0u);

  const std::vector<Node> volumes = ParseImage(first.image); // every checksum again
  const std::vector<const Node*> path = FindDxeVolume(volumes, first.image);
  const Node& dxe = *path.back();
  const Node& last = dxe.children.back();
  EXPECT_EQ(last.guid, guids::KorrinFile);
  EXPECT_EQ(last.offset, first.fileOffset);
  // Right after the files before it (a pad file counts as one): no erased gap.
  const Node& before = dxe.children[dxe.children.size() - 2];
  // Files start on 8-byte boundaries, so up to seven bytes may lie between two of them: one ending
  // at 0x1235 is followed by one at 0x1238.
  EXPECT_EQ(AlignUp(before.offset + before.size, 8), last.offset);
  // The LZMA header: lc 3, lp 0, pb 2 and the real size.
  const Node& lzma = *path[2];
  // A node's offset counts from its parent, so the three offsets add up to the section's place in
  // the image. The section stores a 16-bit distance from its own start to its data, and adding
  // that gives the first byte of the LZMA header.
  const uint8_t* packed = first.image.data() + path[0]->offset + path[1]->offset + lzma.offset +
                          Read16(first.image.data() + path[0]->offset + path[1]->offset +
                                 lzma.offset + lzma.headerBytes + section::GuidDefinedDataOffset);
  EXPECT_EQ(packed[0], 0x5D);
  // The size field follows one properties byte and four bytes of dictionary size. It must give the
  // unpacked length.
  EXPECT_EQ(Read64(packed + 5), lzma.content->size());

  // Again, from a copy stored for erase polarity 0: it replaces the first, and its state goes in
  // inverted as the volume's polarity 1 wants, so the image comes out the same.
  Bytes polarityZero = DriverFile();
  polarityZero[file::State] = file::StateValid;
  const Insertion again = InsertFile(first.image, polarityZero);
  EXPECT_TRUE(again.replaced);
  EXPECT_EQ(again.fileOffset, first.fileOffset);
  // Equal images mean that the old copy was taken out rather than left behind as a deleted file,
  // and that compressing the same volume twice gives the same bytes.
  EXPECT_EQ(again.image, first.image);

  // The same through the command, with the secure-boot image.
  WriteAll(Path("Korrin.ffs"), DriverFile());
  const tools::CommandRun run = tools::RunCommand(
      {"firmware", "insert", SecureCode, Path("Korrin.ffs"), "-o", Path("secure.fd")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("(32-byte aligned)"), std::string::npos) << run.out;
  const Bytes written = ReadAll(Path("secure.fd"));
  EXPECT_EQ(written.size(), ReadAll(SecureCode).size());
  EXPECT_NO_THROW(ParseImage(written));
}

TEST_F(Firmware, DamagedFilesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
    const char* message;
  };
  // Some damage breaks two rules at once, and the expected message then fixes the order of the
  // checks. Raising the size byte also upsets the header checksum, yet "does not fit" must be
  // reported, so the size is checked first.
  const Case cases[] = {
      {"header checksum", [](Bytes& f) { ++f[file::HeaderChecksum]; }, "header checksum wrong"},
      {"data byte", [](Bytes& f) { ++f[f.size() - 9]; }, "data checksum wrong"},
      {"state", [](Bytes& f) { f[file::State] = 0x00; }, "state byte"},
      {"size", [](Bytes& f) { ++f[file::Size]; }, "does not fit"},
      {"cut short", [](Bytes& f) { f.resize(f.size() - 100); }, "does not fit"},
      {"section size",
       [](Bytes& f) {
         // The first section's size past the file, checksum kept right.
         f[file::HeaderBytes + 1] = 0x40;
         // The section's size is a 24-bit little-endian number, and this is its middle byte. The
         // first section is 4 + 18 = 22 bytes, so the size goes from 0x16 to 0x4016, far past a
         // file of little more than 4096 bytes. The body's sum grew by 0x40, so the checksum gives
         // up as much; otherwise the data checksum would be reported instead.
         f[file::DataChecksum] = static_cast<uint8_t>(f[file::DataChecksum] - 0x40);
       },
       "section at"},
  };
  for (const Case& c : cases) {
    Bytes file = DriverFile();
    c.damage(file);
    WriteAll(Path("damaged.ffs"), file);
    const tools::CommandRun run =
        tools::RunCommand({"firmware", "insert", Code, Path("damaged.ffs"), "-o", Path("out.fd")});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.err.find("refused:"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(Path("out.fd"))) << c.name;
    // And QEMU never sees it: the run stops before starting the emulator (here one that would
    // leave with an error at once).
    const tools::CommandRun qemu =
        tools::RunCommand({"qemu", "--ffs", Path("damaged.ffs"), "--qemu", "/bin/false"});
    EXPECT_EQ(qemu.status, 2) << c.name;
    EXPECT_NE(qemu.err.find(c.message), std::string::npos) << c.name << ": " << qemu.err;
    EXPECT_EQ(qemu.err.find("QEMU left"), std::string::npos) << c.name;
  }
}

TEST_F(Firmware, DamagedImagesAreRefusedWithWhatWasFound) {
  const Bytes original = ReadAll(Code);
  const std::vector<Node> volumes = ParseImage(original);
  const std::vector<const Node*> path = FindDxeVolume(volumes, original);
  const size_t section = path[0]->offset + path[1]->offset + path[2]->offset;
  // The local variable does not hide the namespace in section::GuidDefinedDataOffset, because a
  // name before :: is looked up only among namespaces and types.
  const size_t data = section + Read16(original.data() + section + path[2]->headerBytes +
                                       section::GuidDefinedDataOffset);
  struct Case {
    const char* name;
    // The LZMA cases capture data, which a plain function pointer could not hold.
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"volume header", [](Bytes& i) { i[volume::Checksum] ^= 0x01; }, "header checksum wrong"},
      {"volume signature", [](Bytes& i) { i[volume::Signature] = 'X'; },
       "no firmware volume signature"},
      {"LZMA size all ones",
       [&](Bytes& i) {
         // These are bytes 5 to 12 of the LZMA header, the 64-bit size. All ones there means that
         // the size is unknown, which is refused here.
         std::fill(i.begin() + static_cast<ptrdiff_t>(data + 5),
                   i.begin() + static_cast<ptrdiff_t>(data + 13), 0xFF);
       },
       "all ones"},
      {"LZMA stream", [&](Bytes& i) { i[data + 0x1000] ^= 0x55; }, "LZMA"},
      {"cut", [](Bytes& i) { i.resize(0x200000); }, "does not fit"},
  };
  for (const Case& c : cases) {
    Bytes image = original;
    c.damage(image);
    try {
      InsertFile(image, DriverFile());
      // Reached only when InsertFile returns. An exception other than FormatError is not caught
      // here and fails the test too.
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

TEST_F(Firmware, VariablesGoIntoACopyOfTheStore) {
  const tools::CommandRun run = tools::RunCommand(
      {"firmware", "vars", Vars, "-o", Path("vars.fd"), "--pnp", "4", "--no-recovery"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes written = ReadAll(Path("vars.fd"));
  ASSERT_EQ(written.size(), ReadAll(Vars).size());
  VariableStore store = ReadVariableStore(written);
  ASSERT_EQ(store.variables.size(), 1u);
  // A reference into store, which is assigned anew further down; setup must not be used after
  // that.
  const StoreVariable& setup = store.variables[0];
  EXPECT_EQ(setup.name, "Setup");
  EXPECT_EQ(setup.vendor, guids::ConfigVendor);
  EXPECT_EQ(setup.attributes, 0x7u);
  ASSERT_EQ(setup.data.size(), 925u);
  // The value given with --pnp is the byte at 818 of the variable's data. The size check above has
  // to stop the test first if the data is shorter.
  EXPECT_EQ(setup.data[818], 4);
  // The authenticated header is 60 bytes; the name follows, the data right after the name.
  const Bytes name = Ucs2("Setup");
  EXPECT_TRUE(std::equal(name.begin(), name.end(),
                         written.begin() + static_cast<ptrdiff_t>(setup.offset + 60)));
  EXPECT_EQ(written[setup.offset + 60 + name.size() + 818], 4);

  // Written again: the old one deleted, the new one live; the enrolled keys stay.
  ASSERT_EQ(
      tools::RunCommand({"firmware", "vars", Path("vars.fd"), "-o", Path("again.fd"), "--pnp", "5"})
          .status,
      0);
  store = ReadVariableStore(ReadAll(Path("again.fd")));
  // The old Setup, the new one and the recovery variable, which this run writes because
  // --no-recovery is not given.
  ASSERT_EQ(store.variables.size(), 3u);
  EXPECT_FALSE(store.variables[0].live);
  // Header, name with its terminator (six characters of two bytes) and data make 60 + 12 + 925 =
  // 997 bytes. Records start at multiples of 4, so the next one comes 1000 bytes after the first.
  EXPECT_EQ(store.variables[1].offset, AlignUp(store.variables[0].offset + 60 + 12 + 925, 4));
  const tools::CommandRun keyed = tools::RunCommand(
      {"firmware", "vars", KeyedVars, "-o", Path("keyed.fd"), "--no-setup", "--recovery-pnp", "4"});
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  const VariableStore before = ReadVariableStore(ReadAll(KeyedVars));
  const VariableStore after = ReadVariableStore(ReadAll(Path("keyed.fd")));
  ASSERT_EQ(after.variables.size(), before.variables.size() + 1);
  // This form of std::equal reads as many elements from the second list as the first has, which
  // the size check above guarantees are there.
  EXPECT_TRUE(
      std::equal(before.variables.begin(), before.variables.end(), after.variables.begin()));
  EXPECT_EQ(after.variables.back().name, "SetupRecovery");

  // Refused: a damaged store, and the model's own flags.
  Bytes damaged = ReadAll(Vars);
  damaged[0x48 + 20] = 0x00; // the store header's format byte
  WriteAll(Path("damaged.fd"), damaged);
  const tools::CommandRun bad =
      tools::RunCommand({"firmware", "vars", Path("damaged.fd"), "-o", Path("out.fd")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("format 0x0"), std::string::npos) << bad.err;
  const tools::CommandRun fault =
      tools::RunCommand({"firmware", "vars", Vars, "-o", Path("out.fd"), "--fault", "uart-stuck"});
  EXPECT_EQ(fault.status, 2);
  EXPECT_NE(fault.err.find("--fault is the model board's"), std::string::npos) << fault.err;
  // Both refused runs name the same output, so one look covers them.
  EXPECT_FALSE(fs::exists(Path("out.fd")));
}

TEST(Lzma, RoundTripsWithTheRealSizeInItsHeader) {
  Bytes data(100000, 0xFF);
  // Long runs of 0xFF broken at every 97th byte, so the data packs well without being uniform.
  // Values wrap at 256: position 291 holds 35.
  for (size_t i = 0; i < data.size(); i += 97) {
    data[i] = static_cast<uint8_t>(i);
  }
  const Bytes packed = LzmaCompress(data);
  EXPECT_EQ(packed[0], 0x5D); // (pb 2 * 5 + lp 0) * 9 + lc 3
  EXPECT_EQ(Read64(packed.data() + 5), data.size());
  EXPECT_EQ(LzmaDecompress(packed.data(), packed.size(), data.size()), data);
  // The size the caller expects must match exactly; one byte less is an error, not a shortened
  // result.
  EXPECT_THROW(LzmaDecompress(packed.data(), packed.size(), data.size() - 1), FormatError);
  EXPECT_THROW(LzmaDecompress(packed.data(), packed.size() / 2, data.size()), FormatError);
}

} // namespace

#endif
