/*
 * Turns a BitMap into one SVG string. The position functions work from row, table and bit alone,
 * and the public CellBox and PictureBox go through them too, so the boxes they report agree with
 * what is drawn. Painter appends elements to a single string in drawing order: background,
 * headings, rows, legend. SVG paints later elements over earlier ones, so that order matters.
 */
#include "tool/map/SvgMap.h"

#include "tool/tables/TextFormat.h"

namespace sim::map {

namespace {

using tables::Printf;

constexpr double Margin = 16;
constexpr double TitleHeight = 30;
constexpr double TableNameHeight = 18;
constexpr double BitNumberHeight = 16;
constexpr double LabelWidth = 140;
constexpr double CellSize = 18;
constexpr double RowPitch = 20;
constexpr double NibbleGap = 4;
// 32 cells of 18 and a gap after each nibble but the last: 576 + 7 * 4 = 604.
constexpr double GridWidth = RegisterBits * CellSize + (RegisterBits / 4 - 1) * NibbleGap;
constexpr double GridGap = 28;
constexpr double ValueGap = 14;
constexpr double ValueWidth = 96;
constexpr double LegendGap = 18;
constexpr double LegendHeight = 22;
constexpr double CornerSize = 7;
constexpr double RowsTop = Margin + TitleHeight + TableNameHeight + BitNumberHeight;
constexpr const char* Font = "font-family=\"DejaVu Sans Mono, monospace\"";
constexpr const char* TextColour = "#202020";

// Table 0 starts at 16 + 140 = 156, table 1 at 156 + 604 + 28 = 788.
double GridLeft(size_t table) {
  return Margin + LabelWidth + static_cast<double>(table) * (GridWidth + GridGap);
}

double RowTop(size_t row) {
  return RowsTop + static_cast<double>(row) * RowPitch;
}

// The map must hold at least one table: the index is unsigned, and 0 - 1 would wrap.
double GridsRight(const BitMap& map) {
  return GridLeft(map.tables.size() - 1) + GridWidth;
}

// Bit 31 is column 0 and bit 0 column 31. In table 0, bit 0 starts at 156 + 31 * 18 + 7 * 4 = 742
// and ends at 760, the grid's right edge.
double CellLeft(size_t table, unsigned bit) {
  const unsigned column = RegisterBits - 1 - bit;
  return GridLeft(table) + column * CellSize + (column / 4) * NibbleGap;
}

// The text is appended outside the format call, so a percent sign in it is harmless. It is not
// escaped, so it must not hold `<` or `&`.
std::string Text(double x, double y, double size, const char* anchor, const std::string& text,
                 const char* colour = TextColour, const char* extra = "") {
  return Printf("<text x=\"%.1f\" y=\"%.1f\" font-size=\"%.0f\" text-anchor=\"%s\" fill=\"%s\" "
                "%s%s%s>",
                x, y, size, anchor, colour, Font, *extra ? " " : "", extra) +
         text + "</text>\n";
}

// `extra` must bring its own leading space, as OutlineAttribute does; Text adds one itself.
std::string Rect(const Box& box, const char* fill, const char* extra = "") {
  return Printf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"%s/>\n",
                box.x, box.y, box.width, box.height, fill, extra);
}

const char* CellColour(Cell cell) {
  return cell == Cell::One ? ColourOne : cell == Cell::Zero ? ColourZero : ColourUntouched;
}

std::string OutlineAttribute() {
  return Printf(" stroke=\"%s\" stroke-width=\"2.5\"", ColourDiffers);
}

// A triangle in the cell's top right corner: for a cell at (100, 80) its points are (111, 80),
// (118, 80) and (118, 87).
std::string Corner(const Box& cell) {
  const double right = cell.x + cell.width;
  return Printf("<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\"/>\n",
                right - CornerSize, cell.y, right, cell.y, right, cell.y + CornerSize,
                ColourNotHeld);
}

// Keeps a reference to the map, which must outlive the painter.
class Painter {
public:
  explicit Painter(const BitMap& map) : map_(map) {}

  std::string Paint() {
    const Box picture = PictureBox(map_);
    svg_ = Printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\">\n",
                  picture.width, picture.height, picture.width, picture.height);
    svg_ += Rect(picture, "#FFFFFF");
    Headings();
    for (size_t row = 0; row < map_.rows.size(); ++row) {
      Row(row);
    }
    Legend();
    svg_ += "</svg>\n";
    return svg_;
  }

private:
  std::string TableName(size_t table) const {
    return std::string(tables::GetTable(map_.tables[table]).name);
  }

  void Headings() {
    std::string title = map_.tables.size() == 1
                            ? "Bits the " + TableName(0) + " table writes"
                            : "Bits the " + TableName(0) + " and " + TableName(1) + " tables write";
    title += Printf(", %zu registers, bit 31 on the left", map_.rows.size());
    svg_ += Text(Margin, Margin + 16, 16, "start", title, TextColour, "font-weight=\"bold\"");
    const double nameY = Margin + TitleHeight + 12;
    const double bitsY = Margin + TitleHeight + TableNameHeight + 11;
    svg_ += Text(Margin, bitsY, 11, "start", "port offset");
    for (size_t table = 0; table < map_.tables.size(); ++table) {
      svg_ += Text(GridLeft(table) + GridWidth / 2, nameY, 13, "middle", TableName(table));
      for (unsigned bit = 0; bit < RegisterBits; ++bit) {
        svg_ += Text(CellLeft(table, bit) + CellSize / 2, bitsY, 9, "middle", std::to_string(bit));
      }
    }
    if (map_.hasValues) {
      svg_ += Text(GridsRight(map_) + ValueGap, bitsY, 11, "start", "after boot");
    }
  }

  void Row(size_t row) {
    const MapRow& r = map_.rows[row];
    const double top = RowTop(row);
    // The band behind odd rows goes in before the row's text and cells, or it would cover them. It
    // starts 1 above the 18-high cells and is 20 high, so it shows 1 above and below them and
    // meets the next row's band area.
    if (row % 2 == 1) {
      svg_ +=
          Rect({Margin - 4, top - 1, PictureBox(map_).width - 2 * Margin + 8, RowPitch}, "#F4F4F4");
    }
    svg_ += Text(Margin, top + 13, 12, "start", Printf("0x%02X  0x%08X", r.port, r.offset));
    for (size_t table = 0; table < r.tables.size(); ++table) {
      // PaintCell dereferences this optional, so a register the table lacks has to be skipped
      // here.
      if (!r.tables[table]) {
        svg_ += Text(GridLeft(table) + GridWidth / 2, top + 13, 11, "middle",
                     "not in " + TableName(table), "#808080", "font-style=\"italic\"");
        continue;
      }
      for (unsigned bit = 0; bit < RegisterBits; ++bit) {
        PaintCell(row, table, bit);
      }
    }
    if (map_.hasValues) {
      svg_ += Text(GridsRight(map_) + ValueGap, top + 13, 12, "start",
                   r.value ? Printf("0x%08X", *r.value) : std::string("not given"));
    }
  }

  void PaintCell(size_t row, size_t table, unsigned bit) {
    const MapRow& r = map_.rows[row];
    const Cell cell = (*r.tables[table])[bit];
    const Box box = CellBox(map_, row, table, bit);
    // Needs the register in both tables. Cells are compared, not values, so a bit one table writes
    // to 0 and the other leaves alone also differs.
    const bool differs = r.tables.size() == 2 && r.tables[0] && r.tables[1] &&
                         (*r.tables[0])[bit] != (*r.tables[1])[bit];
    // A stroke is centred on the rectangle's edge, so half of its 2.5 falls outside. Shrinking the
    // box by 1.25 on each side gives 15.5 + 2.5 = 18, and the outline stays within the cell.
    svg_ += Rect(differs ? Box{box.x + 1.25, box.y + 1.25, box.width - 2.5, box.height - 2.5} : box,
                 CellColour(cell), differs ? OutlineAttribute().c_str() : "");
    if (cell != Cell::Untouched) {
      svg_ += Text(box.x + CellSize / 2, box.y + 13, 11, "middle", cell == Cell::One ? "1" : "0",
                   cell == Cell::One ? "#FFFFFF" : "#0D3C73");
    }
    // Marks a written bit that the boot value contradicts. With the value 0x10, bit 4 gets a
    // corner if the table writes 0 and none if it writes 1. Untouched bits promise nothing, so
    // they get none.
    if (r.tables.size() == 1 && r.value && cell != Cell::Untouched &&
        (((*r.value >> bit) & 1u) != 0) != (cell == Cell::One)) {
      svg_ += Corner(box);
    }
  }

  // Moves `x` past the swatch and its label, so successive calls line up from left to right. The
  // label's width is an estimate of 7.3 per character: "writes 1" advances by 26 + 8 * 7.3 = 84.4.
  void Swatch(double& x, double y, const char* fill, const std::string& label,
              const std::string& extra = "", bool corner = false) {
    const Box box{x, y, 14, 14};
    svg_ += Rect(box, fill, extra.c_str());
    if (corner) {
      svg_ += Printf("<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\"/>\n", x + 8, y,
                     x + 14, y, x + 14, y + 6, ColourNotHeld);
    }
    svg_ += Text(x + 20, y + 11, 12, "start", label);
    x += 26 + 7.3 * static_cast<double>(label.size());
  }

  void Legend() {
    double x = Margin;
    const double y = RowTop(map_.rows.size()) + LegendGap;
    Swatch(x, y, ColourOne, "writes 1");
    Swatch(x, y, ColourZero, "writes 0");
    Swatch(x, y, ColourUntouched, "left alone");
    // The outline and the corner are explained just for the maps in which PaintCell can draw them.
    if (map_.tables.size() == 2) {
      Swatch(x, y, ColourUntouched, "the tables differ", OutlineAttribute());
    }
    if (map_.hasValues && map_.tables.size() == 1) {
      Swatch(x, y, ColourOne, "the value after the boot does not hold the bit", "", true);
    }
  }

  const BitMap& map_;
  std::string svg_;
};

} // namespace

Box CellBox(const BitMap&, size_t row, size_t table, unsigned bit) {
  return {CellLeft(table, bit), RowTop(row), CellSize, CellSize};
}

Box PictureBox(const BitMap& map) {
  // One table gives 760 + 16 = 776, or 886 with the value column's 14 + 96.
  const double width = GridsRight(map) + (map.hasValues ? ValueGap + ValueWidth : 0) + Margin;
  // RowTop of the row count is the bottom of the last row: ten rows give 80 + 200 + 18 + 22 + 16 =
  // 336.
  const double height = RowTop(map.rows.size()) + LegendGap + LegendHeight + Margin;
  return {0, 0, width, height};
}

std::string RenderSvg(const BitMap& map) {
  return Painter(map).Paint();
}

} // namespace sim::map
