// map: rendered by a real SVG renderer, known cells read back from the picture.
#include "tests/tools/PngImage.h"
#include "tests/tools/ToolRun.h"
#include "tool/files/RegisterFile.h"
#include "tool/map/SvgMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using sim::map::Box;
using sim::tables::TableId;

// Each test runs the map command, has rsvg-convert draw the SVG as a PNG, and compares single
// pixels with the colours a cell should have. Render also builds the same BitMap directly, and
// CellBox turns a row, table and bit of it into a place in the picture. The tables and values
// passed to Render must therefore match the command's options, or the pixels looked at belong to
// other cells. Temporary names carry the process id, so test processes running side by side do not
// share files.
std::filesystem::path TempPath(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("korrin-map-" + std::to_string(::getpid()) + "-" + name);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The png is empty when the picture could not be read. FillAt, EdgeAt and CornerAt dereference it
// unchecked, so a test asserts it first.
struct Rendered {
  std::string svg;
  std::optional<tools::PngImage> png;
  sim::map::BitMap map;
};

// Runs `map` as users do, then has rsvg-convert (librsvg2-bin) draw the file.
Rendered Render(const std::vector<std::string>& options, const std::vector<TableId>& tables,
                const std::optional<sim::SidebandValues>& values = {}) {
  const std::filesystem::path svg = TempPath("map.svg");
  const std::filesystem::path png = TempPath("map.png");
  std::vector<std::string> args = {"map", "-o", svg.string()};
  args.insert(args.end(), options.begin(), options.end());
  const tools::CommandRun run = tools::RunCommand(args);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return a Rendered.
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string command = "rsvg-convert '" + svg.string() + "' -o '" + png.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0)
      << "rsvg-convert failed; scripts/install-deps.sh test installs librsvg2-bin";
  // Both files are read into memory here, before they are removed below. The members are
  // initialised in the order written.
  Rendered rendered{ReadFile(svg), tools::PngImage::Read(png.string()),
                    sim::map::BuildBitMap(tables, values)};
  std::filesystem::remove(svg);
  std::filesystem::remove(png);
  return rendered;
}

// A register that is not in the map records a failure and gives row 0, so the test goes on and its
// later colour checks may fail as well.
size_t RowOf(const sim::map::BitMap& map, uint8_t port, uint32_t offset) {
  for (size_t row = 0; row < map.rows.size(); ++row) {
    if (map.rows[row].port == port && map.rows[row].offset == offset) {
      return row;
    }
  }
  ADD_FAILURE() << "no row for port " << int(port) << " offset " << offset;
  return 0;
}

// Inside the cell's fill, clear of its digit and of any outline.
std::string FillAt(const Rendered& r, size_t row, size_t table, unsigned bit) {
  const Box box = sim::map::CellBox(r.map, row, table, bit);
  return r.png->Colour(static_cast<uint32_t>(box.x + 4), static_cast<uint32_t>(box.y + 4));
}

std::string EdgeAt(const Rendered& r, size_t row, size_t table, unsigned bit) {
  const Box box = sim::map::CellBox(r.map, row, table, bit);
  // One pixel in from the left side, where an outline would be drawn. A cell without one shows its
  // fill here.
  return r.png->Colour(static_cast<uint32_t>(box.x + 1), static_cast<uint32_t>(box.y + 9));
}

std::string CornerAt(const Rendered& r, size_t row, unsigned bit) {
  const Box box = sim::map::CellBox(r.map, row, 0, bit);
  // Near the top right corner, where a bit that did not hold is marked. It looks only at table 0,
  // so it suits pictures of a single table.
  return r.png->Colour(static_cast<uint32_t>(box.x + box.width - 2),
                       static_cast<uint32_t>(box.y + 1));
}

TEST(MapCommand, OneTableCellsHaveTheirColours) {
  const Rendered r = Render({"--table", "A0A1"}, {TableId::A0A1});
  ASSERT_TRUE(r.png);
  const Box picture = sim::map::PictureBox(r.map);
  // Equal sizes mean that one SVG unit is one pixel, which the pixel helpers rely on when they use
  // box coordinates directly.
  EXPECT_EQ(r.png->Width(), static_cast<uint32_t>(picture.width));
  EXPECT_EQ(r.png->Height(), static_cast<uint32_t>(picture.height));
  ASSERT_EQ(r.map.rows.size(), 36u);
  struct Cell {
    uint8_t port;
    uint32_t offset;
    unsigned bit;
    const char* colour;
  };
  const Cell cells[] = {
      {0x00, 0x18, 22, sim::map::ColourOne},       {0x00, 0x18, 13, sim::map::ColourUntouched},
      {0x00, 0x18, 23, sim::map::ColourUntouched}, {0x00, 0x18, 0, sim::map::ColourOne},
      {0x58, 0x40, 4, sim::map::ColourZero},       {0x58, 0x40, 5, sim::map::ColourUntouched},
      {0x03, 0x11, 3, sim::map::ColourOne},        {0x03, 0x11, 4, sim::map::ColourZero},
      {0x03, 0x3F, 31, sim::map::ColourOne},       {0x46, 0xC000, 0, sim::map::ColourZero},
  };
  for (const Cell& c : cells) {
    // The port and offset are printed in decimal: 0x58 and 0x40 appear as 88/64.
    SCOPED_TRACE(std::to_string(c.port) + "/" + std::to_string(c.offset) + " bit " +
                 std::to_string(c.bit));
    EXPECT_EQ(FillAt(r, RowOf(r.map, c.port, c.offset), 0, c.bit), c.colour);
  }
  // Self-contained: nothing fetched from elsewhere.
  for (const char* external : {"href", "url(", "<image", "@import", "<script"}) {
    EXPECT_EQ(r.svg.find(external), std::string::npos) << external;
  }
}

TEST(MapCommand, BothTablesSideBySideMarkWhereTheyDiffer) {
  const Rendered r = Render({}, {TableId::A0A1, TableId::Bx});
  ASSERT_TRUE(r.png);
  ASSERT_EQ(r.map.rows.size(), 53u);
  const size_t row = RowOf(r.map, 0x03, 0x11); // Bx adds [18] and drops [6:0] = 0xC
  EXPECT_EQ(FillAt(r, row, 0, 3), sim::map::ColourOne);
  EXPECT_EQ(EdgeAt(r, row, 0, 3), sim::map::ColourDiffers);
  EXPECT_EQ(FillAt(r, row, 1, 3), sim::map::ColourUntouched);
  EXPECT_EQ(EdgeAt(r, row, 1, 3), sim::map::ColourDiffers);
  EXPECT_EQ(FillAt(r, row, 1, 18), sim::map::ColourOne);
  EXPECT_EQ(EdgeAt(r, row, 1, 18), sim::map::ColourDiffers);
  EXPECT_EQ(FillAt(r, row, 0, 31), sim::map::ColourZero); // the same in both: no outline
  EXPECT_EQ(EdgeAt(r, row, 0, 31), sim::map::ColourZero);
  const size_t bit8 = RowOf(r.map, 0x00, 0x21); // record 26: 1 in A0A1, 0 in Bx
  EXPECT_EQ(FillAt(r, bit8, 0, 8), sim::map::ColourOne);
  EXPECT_EQ(FillAt(r, bit8, 1, 8), sim::map::ColourZero);
  EXPECT_EQ(EdgeAt(r, bit8, 1, 8), sim::map::ColourDiffers);
  // A register only Bx has: its A0A1 side draws no cells.
  const size_t only = RowOf(r.map, 0xA9, 0x28);
  EXPECT_EQ(FillAt(r, only, 1, 31), sim::map::ColourZero);
  for (const char* cellColour :
       {sim::map::ColourOne, sim::map::ColourZero, sim::map::ColourUntouched}) {
    EXPECT_NE(FillAt(r, only, 0, 0), cellColour);
  }
  EXPECT_NE(r.svg.find("not in A0/A1"), std::string::npos);
}

TEST(MapCommand, RegistersAfterTheBootShowTheirValueAndTheBitsThatDidNotHold) {
  sim::BoardConfig board;
  board.nonSticky = {{0x00, 0x18, 1u << 22}}; // bit 22 keeps its old 0
  const sim::BootResult boot = sim::Boot(board);
  const std::filesystem::path dump = TempPath("dump.txt");
  // The temporary stream closes at the end of the statement, so the dump is complete when the
  // command reads it.
  std::ofstream(dump) << sim::files::FormatRegisters(boot.registers);
  // The register values go in twice: as the dump for the command and directly for the map used to
  // find the cells.
  const Rendered r =
      Render({"--table", "Bx", "--registers", dump.string()}, {TableId::Bx}, boot.registers);
  std::filesystem::remove(dump);
  ASSERT_TRUE(r.png);
  const size_t row = RowOf(r.map, 0x00, 0x18);
  // The corner reports what the register holds, while the fill below still shows the one that the
  // table asked for.
  EXPECT_EQ(CornerAt(r, row, 22), sim::map::ColourNotHeld);
  EXPECT_EQ(CornerAt(r, row, 21), sim::map::ColourOne);
  EXPECT_EQ(FillAt(r, row, 0, 22), sim::map::ColourOne);
  // Bit 22 is 0x00400000. Had it held, the value would be 0x007FDFFF.
  EXPECT_NE(r.svg.find(">0x003FDFFF<"), std::string::npos);
  EXPECT_NE(r.svg.find("after boot"), std::string::npos);
}

TEST(MapCommand, BadInputWritesNothing) {
  const std::filesystem::path bad = TempPath("bad-registers.txt");
  // A port and an offset with no value after them.
  std::ofstream(bad) << "0x00 0x18\n";
  const std::filesystem::path svg = TempPath("never.svg");
  // In order: a malformed register file, an absent one, an unknown table, an output directory that
  // does not exist, and no output named.
  const std::vector<std::vector<std::string>> cases = {
      {"map", "-o", svg.string(), "--registers", bad.string()},
      {"map", "-o", svg.string(), "--registers", TempPath("absent.txt").string()},
      {"map", "-o", svg.string(), "--table", "Cx"},
      {"map", "-o", (TempPath("no-such-dir") / "x.svg").string()},
      {"map"},
  };
  for (const auto& args : cases) {
    const tools::CommandRun run = tools::RunCommand(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_NE(run.err, "") << args.back();
    EXPECT_FALSE(std::filesystem::exists(svg)) << args.back();
  }
  std::filesystem::remove(bad);
}

} // namespace
