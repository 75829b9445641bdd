// The bit map drawn as a self-contained SVG: a row per register, 32 cells from bit 31 to bit 0,
// a legend. Where each cell lands is public so the tests can look at a rendering.
#pragma once

#include "tool/map/BitMap.h"

#include <string>

namespace sim::map {

inline constexpr const char* ColourOne = "#2E7D32";       // the table writes the bit to 1
inline constexpr const char* ColourZero = "#90CAF9";      // ... to 0
inline constexpr const char* ColourUntouched = "#E6E6E6"; // the table leaves it alone
inline constexpr const char* ColourDiffers = "#D50000";   // outline: the two tables differ
inline constexpr const char* ColourNotHeld = "#000000";   // corner: the boot's value differs

struct Box {
  double x;
  double y;
  double width;
  double height;
};

// The cell of `bit` in `row`, in the grid of the map's `table`-th table (0 or 1).
Box CellBox(const BitMap& map, size_t row, size_t table, unsigned bit);
// The whole picture.
Box PictureBox(const BitMap& map);

std::string RenderSvg(const BitMap& map);

} // namespace sim::map
