// The firmware command on Debian's unmodified OVMF images: their map, the driver's file put into
// the DXE volume and read back with every checksum, variables written into a copy of the store,
// and damaged inputs refused before anything is written.
#ifdef KORRIN_FIRMWARE_COMMANDS

#include "tests/tools/PeerReading.h"
#include "tests/tools/ToolRun.h"
#include "tool/files/ProjectVersion.h"
#include "tool/firmware/FileBuild.h"
#include "tool/firmware/Formats.h"
#include "tool/firmware/Insert.h"
#include "tool/firmware/Lzma.h"
#include "tool/firmware/Parse.h"
#include "tool/firmware/Utf16.h"
#include "tool/firmware/VariableStore.h"
#include "tool/firmware/Walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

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
    image[i] = static_cast<uint8_t>(i * 7 + i / 13);
  }
  image[0] = 'M';
  image[1] = 'Z';
  WriteLe(image.data() + 0x3C, 0x80, 4);
  WriteLe(image.data() + 0x80, 0x00004550, 4);
  WriteLe(image.data() + 0x84, 0x8664, 2);    // x64
  WriteLe(image.data() + 0x84 + 16, 0xF0, 2); // the optional header's size
  WriteLe(image.data() + 0x98, 0x20B, 2);     // and its magic: PE32+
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

// Where in OVMF's image the LZMA stream of the section holding its DXE volume starts.
size_t LzmaStreamOffset(const Bytes& image) {
  const std::vector<Node> volumes = ParseImage(image);
  const std::vector<const Node*> path = FindDxeVolume(volumes, image);
  const size_t section = path[0]->offset + path[1]->offset + path[2]->offset;
  return section +
         Read16(image.data() + section + path[2]->headerBytes + section::GuidDefinedDataOffset);
}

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
    EXPECT_NE(dxe[2]->content, nullptr);
    EXPECT_TRUE(dxe.back()->erasePolarity);
    EXPECT_NE(FileNamed(*dxe.back(), "DxeCore"), nullptr);
    EXPECT_GT(dxe.back()->freeBytes, 0x100000u);
  }
  const tools::CommandRun map = tools::RunCommand({"firmware", "map", Code});
  ASSERT_EQ(map.status, 0) << map.err;
  for (const char* line :
       {"volume FFS2", "section GUID_DEFINED EE4E5898-3914-4259-9D6E-DC7BD79403CF, LZMA",
        "DXE_CORE \"DxeCore\"", "DRIVER \"BdsDxe\"", "free space",
        "4 volumes, 141 files (13 pad files), 1 compressed section\n"}) {
    EXPECT_NE(map.out.find(line), std::string::npos) << line;
  }
  // One rule for counting: the volumes' files add up to the totals, pad files both times.
  size_t files = 0;
  size_t pads = 0;
  const std::regex volumeLine(" volume .*, (\\d+) files?(?: \\((\\d+) pad files?\\))?");
  std::stringstream lines(map.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch counts;
    if (std::regex_search(line, counts, volumeLine)) {
      files += std::stoul(counts[1]);
      pads += counts[2].matched ? std::stoul(counts[2]) : 0;
    }
  }
  EXPECT_EQ(files, 141u);
  EXPECT_EQ(pads, 13u);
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
  EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(depex.offset + depex.headerBytes),
                  file.begin() + static_cast<ptrdiff_t>(depex.offset + depex.size)),
            want);
  const auto pe = std::find_if(node.children.begin(), node.children.end(),
                               [](const Node& s) { return s.type == section::TypePe32; });
  ASSERT_NE(pe, node.children.end());
  // The image on a 32-byte boundary of the data, which asks for a 16-byte boundary (the format
  // states none of 32, and OVMF's DXE volume is aligned to 16).
  EXPECT_EQ((pe->offset + pe->headerBytes - node.headerBytes) % ImageAlignment, 0u);
  EXPECT_EQ(node.attributes & (file::AttributeAlignmentMask | file::AttributeAlignment2), 0x08);
  EXPECT_EQ(FileDataAlignment(node.attributes), 16u);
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
  EXPECT_EQ(AlignUp(before.offset + before.size, 8), last.offset);
  // The LZMA header: lc 3, lp 0, pb 2 and the real size.
  const Node& lzma = *path[2];
  const uint8_t* packed = first.image.data() + path[0]->offset + path[1]->offset + lzma.offset +
                          Read16(first.image.data() + path[0]->offset + path[1]->offset +
                                 lzma.offset + lzma.headerBytes + section::GuidDefinedDataOffset);
  EXPECT_EQ(packed[0], 0x5D);
  EXPECT_EQ(Read64(packed + 5), lzma.content->size());

  // Again, from a copy stored for erase polarity 0: it replaces the first, and its state goes in
  // inverted as the volume's polarity 1 wants, so the image comes out the same.
  Bytes polarityZero = DriverFile();
  polarityZero[file::State] = file::StateValid;
  const Insertion again = InsertFile(first.image, polarityZero);
  EXPECT_TRUE(again.replaced);
  EXPECT_EQ(again.fileOffset, first.fileOffset);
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
  tools::ExpectPeerAgrees(Path("secure.fd"), dir_ / "peer");
}

// The file `firmware ffs` makes by default is the build's, byte for byte: its VERSION the
// project's, its data asking for the boundary its image needs; each read back by the peer
// reader from an image it was put in. A name beyond ASCII is stored as UTF-16.
TEST_F(Firmware, FfsMakesTheBuildsFilesAndThePeerReadsThem) {
#ifndef KORRIN_IMAGE_DIR
  GTEST_SKIP() << "the images are not built in this configuration";
#else
  const fs::path images = KORRIN_IMAGE_DIR;
  struct Case {
    const char* image;
    const char* flag;
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"Korrin.efi", nullptr, "Korrin.ffs", "Korrin"},
      {"KorrinUsb.efi", "--usb", "KorrinUsb.ffs", "KorrinUsb"},
      {"KorrinProduction.efi", "--production", "KorrinProduction.ffs", "KorrinProduction"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"firmware", "ffs", (images / c.image).string(), "-o",
                                     Path("made.ffs")};
    if (c.flag != nullptr) {
      args.push_back(c.flag);
    }
    const tools::CommandRun made = tools::RunCommand(args);
    ASSERT_EQ(made.status, 0) << made.err;
    const Bytes file = ReadAll(Path("made.ffs"));
    EXPECT_EQ(file, ReadAll((images / c.file).string())) << c.file;
    const Node node = ParseFile(file, true);
    EXPECT_EQ(node.name, c.name);
    EXPECT_EQ(node.children.back().name, std::string(sim::files::ProjectVersion()));
    EXPECT_EQ(FileDataAlignment(node.attributes), 16u);
    const tools::CommandRun insert =
        tools::RunCommand({"firmware", "insert", Code, (images / c.file).string(), "-o",
                           Path((std::string(c.file) + ".fd").c_str())});
    ASSERT_EQ(insert.status, 0) << insert.err;
    tools::ExpectPeerAgrees(Path((std::string(c.file) + ".fd").c_str()), dir_ / "peer");
  }
  // U+00F8, U+2713 and U+1D11E: two bytes, two bytes, a surrogate pair.
  const std::string name = "K\xC3\xB8rrin\xE2\x9C\x93\xF0\x9D\x84\x9E";
  ASSERT_EQ(tools::RunCommand({"firmware", "ffs", (images / "Korrin.efi").string(), "--name", name,
                               "-o", Path("named.ffs")})
                .status,
            0);
  const Bytes named = ReadAll(Path("named.ffs"));
  const Node node = ParseFile(named, true);
  EXPECT_EQ(node.name, name);
  const auto ui = std::find_if(node.children.begin(), node.children.end(),
                               [](const Node& s) { return s.type == section::TypeUserInterface; });
  ASSERT_NE(ui, node.children.end());
  const Bytes want = {'K', 0, 0xF8, 0,    'r',  0,    'r',  0,    'i', 0,
                      'n', 0, 0x13, 0x27, 0x34, 0xD8, 0x1E, 0xDD, 0,   0};
  EXPECT_EQ(Bytes(named.begin() + static_cast<ptrdiff_t>(ui->offset + ui->headerBytes),
                  named.begin() + static_cast<ptrdiff_t>(ui->offset + ui->size)),
            want);
  ASSERT_EQ(
      tools::RunCommand({"firmware", "insert", Code, Path("named.ffs"), "-o", Path("named.fd")})
          .status,
      0);
  tools::ExpectPeerAgrees(Path("named.fd"), dir_ / "peer");
  const tools::CommandRun bad =
      tools::RunCommand({"firmware", "ffs", (images / "Korrin.efi").string(), "--name", "K\xC3rrin",
                         "-o", Path("bad.ffs")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--name: not UTF-8 text"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(Path("bad.ffs")));
#endif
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

// Each input of each command, given again as its output, is refused before anything is read, and
// stays as it was; a store written to - is standard output's alone.
TEST_F(Firmware, AnOutputThatNamesAnInputIsRefused) {
  const Bytes file = DriverFile();
  WriteAll(Path("my.ffs"), file);
  WriteAll(Path("k.efi"), FakeImage());
  fs::copy_file(Code, Path("code.fd"));
  fs::copy_file(Vars, Path("v.fd"));
  fs::create_symlink(Path("v.fd"), Path("v-link.fd"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"insert", Path("code.fd"), Path("my.ffs"), "-o", Path("my.ffs")}, "is the FILE input"},
      {{"insert", Path("code.fd"), Path("my.ffs"), "-o", Path("code.fd")},
       "is the IMAGE input '" + Path("code.fd") +
           "': writing it would destroy it (--in-place replaces it whole, once complete)"},
      {{"ffs", Path("k.efi"), "-o", Path("k.efi")}, "is the IMAGE input"},
      {{"vars", Path("v.fd"), "--pnp", "4", "-o", Path("v.fd")}, "is the STORE input"},
      {{"vars", Path("v.fd"), "--pnp", "4", "-o", Path("v-link.fd")}, "is the STORE input"},
      {{"vars", Path("v.fd"), "--pnp", "4", "--in-place", "-o", Path("out.fd")},
       "-o and --in-place both name the output"},
      {{"insert", Path("code.fd"), Path("my.ffs")}, "name the output: -o FILE, or --in-place"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "firmware");
    SCOPED_TRACE(args[1] + " " + args.back());
    const tools::CommandRun run = tools::RunCommand(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_TRUE(ReadAll(Path("my.ffs")) == file);
  EXPECT_TRUE(ReadAll(Path("code.fd")) == ReadAll(Code));
  EXPECT_TRUE(ReadAll(Path("v.fd")) == ReadAll(Vars));
  EXPECT_FALSE(fs::exists(Path("out.fd")));

  const tools::CommandRun toStdout =
      tools::RunCommand({"firmware", "vars", Path("v.fd"), "--pnp", "4", "-o", "-"});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out.size(), ReadAll(Vars).size());
  EXPECT_NO_THROW(ReadVariableStore(Bytes(toStdout.out.begin(), toStdout.out.end())));
  EXPECT_NE(toStdout.err.find("written to stdout"), std::string::npos) << toStdout.err;
  EXPECT_FALSE(fs::exists("-"));
}

TEST_F(Firmware, DamagedImagesAreRefusedWithWhatWasFound) {
  const Bytes original = ReadAll(Code);
  const size_t data = LzmaStreamOffset(original);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"volume header", [](Bytes& i) { i[volume::Checksum] ^= 0x01; }, "header checksum wrong"},
      // The main volume no longer one: its bytes lie in no volume, and the one volume left
      // holds no DXE core.
      {"volume signature", [](Bytes& i) { i[volume::Signature] = 'X'; },
       "0x348000 bytes lie in no volume): not a DXE image"},
      {"LZMA size all ones",
       [&](Bytes& i) {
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
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FormatError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

// A damaged image is mapped as far as it reads: every volume that reads, the damaged node marked
// with what was found, exit 1; insert goes on refusing it, writing nothing.
TEST_F(Firmware, DamagedImagesAreMappedAsFarAsTheyRead) {
  const Bytes original = ReadAll(Code);
  const std::vector<Node> volumes = ParseImage(original);
  const size_t data = LzmaStreamOffset(original);
  const size_t resetVolume = volumes[1].offset;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* marked; // the start of the damaged line's text
    const char* damage_;
    const char* totals;
  };
  const Case cases[] = {
      {"volume header checksum", [](Bytes& i) { i[volume::Checksum] ^= 0x01; },
       "volume FFS2 48DB5E17", "header checksum wrong", "4 volumes, 141 files"},
      {"file header checksum",
       [&](Bytes& i) { i[resetVolume + 0x78 + file::HeaderChecksum] ^= 0x01; },
       "SECURITY_CORE \"SecMain\"", "header checksum wrong", "4 volumes, 141 files"},
      {"LZMA stream", [&](Bytes& i) { i[data + 0x1000] ^= 0x55; }, "section GUID_DEFINED EE4E5898",
       "the LZMA stream", "2 volumes, 4 files"},
      {"cut", [](Bytes& i) { i.resize(0x300000); }, "volume FFS2 48DB5E17",
       "length 0x348000 does not fit the 0x300000 bytes there", "3 volumes, 138 files"},
  };
  WriteAll(Path("Korrin.ffs"), DriverFile());
  for (const Case& c : cases) {
    Bytes image = original;
    c.damage(image);
    WriteAll(Path("damaged.fd"), image);
    const tools::CommandRun map = tools::RunCommand({"firmware", "map", Path("damaged.fd")});
    EXPECT_EQ(map.status, 1) << c.name << ": " << map.err;
    EXPECT_NE(map.err.find("is damaged: 1 part marked"), std::string::npos) << c.name << map.err;
    const size_t line = map.out.find(std::string("[damaged: ") + c.damage_);
    ASSERT_NE(line, std::string::npos) << c.name << ":\n" << map.out;
    const size_t start = map.out.rfind('\n', line) + 1;
    EXPECT_NE(map.out.substr(start, line - start).find(c.marked), std::string::npos)
        << c.name << ": " << map.out.substr(start, line - start);
    EXPECT_NE(map.out.find(std::string("\n") + c.totals), std::string::npos)
        << c.name << ":\n"
        << map.out.substr(map.out.rfind('\n', map.out.size() - 2));
    const tools::CommandRun insert = tools::RunCommand(
        {"firmware", "insert", Path("damaged.fd"), Path("Korrin.ffs"), "-o", Path("out.fd")});
    EXPECT_EQ(insert.status, 2) << c.name;
    EXPECT_NE(insert.err.find(std::string("refused: the image: ")), std::string::npos)
        << c.name << ": " << insert.err;
    EXPECT_FALSE(fs::exists(Path("out.fd"))) << c.name;
  }
}

// A driver for another machine than the DXE core's is refused, both named; AArch64 images are
// read (their first volume 4 KiB in) and refused for the same reason, not for their layout.
TEST_F(Firmware, InsertRefusesAnotherArchitectureNamingBoth) {
  struct Case {
    const char* image;
    const char* core;
  };
  const Case cases[] = {
      {"/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd", "IA32 (machine 0x14C)"},
      {"/usr/share/AAVMF/AAVMF_CODE.fd", "AArch64 (machine 0xAA64)"},
      {"/usr/share/qemu-efi-aarch64/QEMU_EFI.fd", "AArch64 (machine 0xAA64)"},
  };
  WriteAll(Path("Korrin.ffs"), DriverFile());
  for (const Case& c : cases) {
    if (!fs::exists(c.image)) {
      GTEST_SKIP() << c.image << " missing (Debian packages ovmf-ia32, qemu-efi-aarch64)";
    }
    const tools::CommandRun run =
        tools::RunCommand({"firmware", "insert", c.image, Path("Korrin.ffs"), "-o", Path("x.fd")});
    EXPECT_EQ(run.status, 2) << c.image;
    EXPECT_NE(run.err.find(std::string("the file's image is for x64 (machine 0x8664), the "
                                       "image's DXE core for ") +
                           c.core),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(Path("x.fd"))) << c.image;
  }
}

// What cannot boot is refused before anything is built (the cache stays empty): no QEMU, a
// variables file of the other pair, a scratch folder that cannot be made (one status, 4, and a
// message naming the folder).
TEST_F(Firmware, QemuRefusesWhatCannotBootBeforeBuilding) {
  WriteAll(Path("Korrin.ffs"), DriverFile());
  WriteAll(Path("a-file"), {1, 2, 3});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* tmpdir;
    int status;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"no QEMU there",
       {"--qemu", "/nonexistent/qemu-system-x86_64"},
       nullptr,
       2,
       {"/nonexistent/qemu-system-x86_64: no such program (Debian package qemu-system-x86"}},
      {"no QEMU on PATH",
       {"--qemu", "korrin-no-such-qemu"},
       nullptr,
       2,
       {"korrin-no-such-qemu: no such program on PATH"}},
      {"the 2 MiB pair's variables",
       {"--qemu", "/bin/true", "--vars", "/usr/share/OVMF/OVMF_VARS.fd"},
       nullptr,
       2,
       {"refused: /usr/share/OVMF/OVMF_VARS.fd (0x20000 bytes) does not belong to "
        "/usr/share/OVMF/OVMF_CODE_4M.fd (0x37C000 bytes)",
        "its variables file is 0x84000 bytes, such as", " /usr/share/OVMF/OVMF_VARS_4M.fd"}},
      {"the 4 MiB pair's variables",
       {"--qemu", "/bin/true", "--code", "/usr/share/OVMF/OVMF_CODE.fd", "--vars",
        "/usr/share/OVMF/OVMF_VARS_4M.fd"},
       nullptr,
       2,
       {"its variables file is 0x20000 bytes, such as /usr/share/OVMF/OVMF_VARS.fd"}},
      {"no such TMPDIR",
       {"--qemu", "/bin/true"},
       "/nonexistent",
       4,
       {"cannot make a scratch folder in /nonexistent (TMPDIR): No such file or directory; set "
        "TMPDIR to a folder you can write, or give --keep DIR"}},
      {"TMPDIR a file", {"--qemu", "/bin/true"}, "a-file", 4, {"(TMPDIR): Not a directory"}},
      {"TMPDIR not writable",
       {"--qemu", "/bin/true"},
       "/proc",
       4,
       {"cannot make a scratch folder in /proc (TMPDIR): "}},
      {"--keep not writable",
       {"--qemu", "/bin/true", "--keep", "/proc/korrin"},
       nullptr,
       4,
       {"--keep: cannot make the folder /proc/korrin"}},
  };
  const char* saved = std::getenv("TMPDIR");
  const std::string before = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    std::vector<std::string> args = {"qemu", "--ffs", Path("Korrin.ffs"), "--cache", Path("cache")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.tmpdir != nullptr) {
      ::setenv("TMPDIR", c.tmpdir[0] == '/' ? c.tmpdir : Path(c.tmpdir).c_str(), 1);
    }
    const tools::CommandRun run = tools::RunCommand(args);
    if (saved != nullptr) {
      ::setenv("TMPDIR", before.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    for (const std::string& message : c.messages) {
      EXPECT_NE(run.err.find(message), std::string::npos) << c.name << ": " << run.err;
    }
    EXPECT_FALSE(fs::exists(Path("cache"))) << c.name << ": built before refusing";
  }
}

// The built firmware is kept by the SHA-256 of its inputs: the same code and file again come
// from the cache (no LZMA work), the same bytes; another file is built anew; a damaged entry is
// not used but built again.
TEST_F(Firmware, QemuKeepsTheBuiltFirmwareByItsInputs) {
  WriteAll(Path("Korrin.ffs"), DriverFile());
  WriteAll(Path("Other.ffs"), MakeDriverFile(FakeImage(), {guids::KorrinFile, "Korrin", "9", 0}));
  auto run = [&](const char* ffs) {
    fs::remove_all(Path("kept"));
    const tools::CommandRun boot =
        tools::RunCommand({"qemu", "--ffs", Path(ffs), "--qemu", "/bin/true", "--cache",
                           Path("cache"), "--keep", Path("kept")});
    EXPECT_EQ(boot.status, 1) << boot.err; // the stand-in leaves at once
    return std::make_pair(boot.err, ReadAll(Path("kept") + "/code.fd"));
  };
  auto entries = [&] {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(Path("cache"))) {
      count += entry.path().extension() == ".fd";
    }
    return count;
  };
  const auto [firstSaid, first] = run("Korrin.ffs");
  EXPECT_NE(firstSaid.find("of the DXE volume (built, kept in the cache)"), std::string::npos)
      << firstSaid;
  EXPECT_EQ(first, InsertFile(ReadAll(Code), DriverFile()).image);
  const auto [againSaid, again] = run("Korrin.ffs");
  EXPECT_NE(againSaid.find("of the DXE volume (from the cache)"), std::string::npos) << againSaid;
  EXPECT_EQ(again, first);
  tools::ExpectPeerAgrees(Path("kept") + "/code.fd", dir_ / "peer");
  tools::ExpectPeerAgrees(Path("kept") + "/vars.fd", dir_ / "peer");
  EXPECT_EQ(entries(), 1u);
  const auto [otherSaid, other] = run("Other.ffs");
  EXPECT_NE(otherSaid.find("(built, kept in the cache)"), std::string::npos) << otherSaid;
  EXPECT_NE(other, first);
  EXPECT_EQ(entries(), 2u);
  for (const auto& entry : fs::directory_iterator(Path("cache"))) {
    if (entry.path().extension() == ".fd") {
      Bytes kept = ReadAll(entry.path().string());
      kept[kept.size() / 2] ^= 0x01;
      WriteAll(entry.path().string(), kept);
    }
  }
  const auto [damagedSaid, rebuilt] = run("Korrin.ffs");
  EXPECT_NE(damagedSaid.find("(built, kept in the cache)"), std::string::npos) << damagedSaid;
  EXPECT_EQ(rebuilt, first);
}

TEST_F(Firmware, VariablesGoIntoACopyOfTheStore) {
  const tools::CommandRun run = tools::RunCommand(
      {"firmware", "vars", Vars, "-o", Path("vars.fd"), "--pnp", "4", "--no-recovery"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Bytes written = ReadAll(Path("vars.fd"));
  ASSERT_EQ(written.size(), ReadAll(Vars).size());
  VariableStore store = ReadVariableStore(written);
  ASSERT_EQ(store.variables.size(), 1u);
  const StoreVariable& setup = store.variables[0];
  EXPECT_EQ(setup.name, "Setup");
  EXPECT_EQ(setup.vendor, guids::ConfigVendor);
  EXPECT_EQ(setup.attributes, 0x7u);
  ASSERT_EQ(setup.data.size(), 925u);
  EXPECT_EQ(setup.data[818], 4);
  // The authenticated header is 60 bytes; the name follows, the data right after the name.
  const Bytes name = Utf16("Setup");
  EXPECT_TRUE(std::equal(name.begin(), name.end(),
                         written.begin() + static_cast<ptrdiff_t>(setup.offset + 60)));
  EXPECT_EQ(written[setup.offset + 60 + name.size() + 818], 4);
  tools::ExpectPeerAgrees(Path("vars.fd"), dir_ / "peer");

  // Written again: the old one deleted, the new one live; the enrolled keys stay.
  ASSERT_EQ(
      tools::RunCommand({"firmware", "vars", Path("vars.fd"), "-o", Path("again.fd"), "--pnp", "5"})
          .status,
      0);
  store = ReadVariableStore(ReadAll(Path("again.fd")));
  ASSERT_EQ(store.variables.size(), 3u);
  EXPECT_FALSE(store.variables[0].live);
  EXPECT_EQ(store.variables[1].offset, AlignUp(store.variables[0].offset + 60 + 12 + 925, 4));
  const tools::CommandRun keyed = tools::RunCommand(
      {"firmware", "vars", KeyedVars, "-o", Path("keyed.fd"), "--no-setup", "--recovery-pnp", "4"});
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  const VariableStore before = ReadVariableStore(ReadAll(KeyedVars));
  const VariableStore after = ReadVariableStore(ReadAll(Path("keyed.fd")));
  ASSERT_EQ(after.variables.size(), before.variables.size() + 1);
  EXPECT_TRUE(
      std::equal(before.variables.begin(), before.variables.end(), after.variables.begin()));
  EXPECT_EQ(after.variables.back().name, "SetupRecovery");
  tools::ExpectPeerAgrees(Path("again.fd"), dir_ / "peer");
  tools::ExpectPeerAgrees(Path("keyed.fd"), dir_ / "peer");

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
  EXPECT_NE(fault.err.find("--fault is an option of the boot, not of firmware vars"),
            std::string::npos)
      << fault.err;
  EXPECT_FALSE(fs::exists(Path("out.fd")));
}

// Every distinct image Debian ships for QEMU, x86 and not, code and variables, held to the peer
// reader; the two AArch64 stores whose block map covers the whole flash rather than their volume
// are marked damaged by both.
struct DebianImage {
  const char* path;
  const char* package;
  const char* damage; // what both readers say is wrong; none: sound
};

class DebianImages : public ::testing::TestWithParam<DebianImage> {};

TEST_P(DebianImages, MapAgreesWithThePeerReader) {
  const DebianImage& image = GetParam();
  if (!fs::exists(image.path) || !fs::exists(tools::PeerReader)) {
    GTEST_SKIP() << image.path << " or " << tools::PeerReader << " missing (Debian packages "
                 << image.package << ", uefitool-cli)";
  }
  const fs::path work =
      fs::temp_directory_path() / ("korrin-peer-" + std::to_string(::getpid()) + "-" +
                                   fs::path(image.path).filename().string());
  if (image.damage == nullptr) {
    tools::ExpectPeerAgrees(image.path, work);
  } else {
    const tools::CommandRun map = tools::RunCommand({"firmware", "map", image.path});
    EXPECT_EQ(map.status, 1) << map.err;
    EXPECT_NE(map.out.find(std::string("[damaged: ") + image.damage), std::string::npos) << map.out;
    const tools::PeerRun peer = tools::RunPeer(image.path, work);
    EXPECT_TRUE(std::any_of(peer.messages.begin(), peer.messages.end(), [](const std::string& m) {
      return m.find("differs from calculated using block map") != std::string::npos;
    })) << "UEFIExtract said nothing of the block map";
  }
  fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, DebianImages,
    ::testing::Values(
        DebianImage{"/usr/share/OVMF/OVMF_CODE_4M.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_CODE_4M.secboot.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_CODE.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_CODE.secboot.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_VARS_4M.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_VARS_4M.ms.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_VARS_4M.snakeoil.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_VARS.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF_VARS.ms.fd", "ovmf", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd", "ovmf-ia32", nullptr},
        DebianImage{"/usr/share/OVMF/OVMF32_VARS_4M.fd", "ovmf-ia32", nullptr},
        DebianImage{"/usr/share/AAVMF/AAVMF_CODE.fd", "qemu-efi-aarch64", nullptr},
        DebianImage{"/usr/share/qemu-efi-aarch64/QEMU_EFI.fd", "qemu-efi-aarch64", nullptr},
        DebianImage{"/usr/share/AAVMF/AAVMF_VARS.ms.fd", "qemu-efi-aarch64",
                    "block map covers 0x4000000 bytes"},
        DebianImage{"/usr/share/AAVMF/AAVMF_VARS.snakeoil.fd", "qemu-efi-aarch64",
                    "block map covers 0x4000000 bytes"}),
    [](const ::testing::TestParamInfo<DebianImage>& info) {
      std::string name = fs::path(info.param.path).filename().string();
      for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

// A variable read back out of a variables file: what it is, and its bytes in either layout, which
// the boot takes back as they are (the same boot as from the flags that wrote them).
TEST_F(Firmware, VarReadsAVariableBackOut) {
  ASSERT_EQ(tools::RunCommand({"firmware", "vars", Vars, "-o", Path("vars.fd"), "--pnp", "4",
                               "--recovery-pnp", "5", "--setup-size", "900"})
                .status,
            0);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {{Path("vars.fd")},
       0,
       "\"Setup\" EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9: attributes 0x7 (NV, BS, RT), 900 "
       "bytes, PnpSetting 4\n"},
      {{Path("vars.fd"), "SetupRecovery"},
       0,
       "\"SetupRecovery\" EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9: attributes 0x7 (NV, BS, RT), 925 "
       "bytes, PnpSetting 5\n"},
      {{KeyedVars, "PK", "--vendor", "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
       0,
       "\"PK\" 8BE4DF61-93CA-11D2-AA0D-00E098032B8C: attributes 0x27 (NV, BS, RT, AT)"},
      {{Vars}, 2, "refused: no live \"Setup\" under EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9 in"},
      {{Path("vars.fd"), "PK"}, 2, "(it holds \"Setup\", \"SetupRecovery\")"},
      {{Code}, 2, "refused: not a variables file"},
      {{Path("vars.fd"), "--vendor", "nope"}, 2, "--vendor: 'nope' is not a GUID"},
      {{Path("vars.fd"), "-o", Path("vars.fd")}, 2, "is the STORE input"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"firmware", "var"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tools::CommandRun run = tools::RunCommand(args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos)
        << c.args.back() << ": " << run.out << run.err;
  }
  // The bytes out: the data, or its attributes first; the boot reads either back as the board
  // that wrote them.
  ASSERT_EQ(tools::RunCommand({"firmware", "var", Path("vars.fd"), "-o", Path("Setup.bin")}).status,
            0);
  ASSERT_EQ(tools::RunCommand({"firmware", "var", Path("vars.fd"), "SetupRecovery", "-o",
                               Path("SetupRecovery.efi"), "--layout", "efivarfs"})
                .status,
            0);
  const Bytes raw = ReadAll(Path("Setup.bin"));
  ASSERT_EQ(raw.size(), 900u);
  EXPECT_EQ(raw[818], 4);
  const Bytes efivarfs = ReadAll(Path("SetupRecovery.efi"));
  ASSERT_EQ(efivarfs.size(), 4u + 925u);
  EXPECT_EQ(Read32(efivarfs.data()), 7u);
  EXPECT_EQ(efivarfs[4 + 818], 5);
  const tools::CommandRun fromFiles =
      tools::RunCommand({"--setup", Path("Setup.bin"), "--recovery", Path("SetupRecovery.efi"),
                         "--recovery-layout", "efivarfs"});
  const tools::CommandRun fromFlags =
      tools::RunCommand({"--pnp", "4", "--recovery-pnp", "5", "--setup-size", "900"});
  ASSERT_EQ(fromFiles.status, 0) << fromFiles.err;
  EXPECT_EQ(fromFiles.out, fromFlags.out);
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
