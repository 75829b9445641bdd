#include "src/Library/Base/RegisterField.h"

#include <gtest/gtest.h>

namespace {

struct Wide : Register<uint32_t, 0x10> {
  using All = Field<31, 0>;
  using Top = Bit<31>;
  using Middle = Field<15, 8>;
};
struct Narrow : Register<uint8_t, 0x03> {
  using Parity = Field<5, 3>;
};

// Edges where hand-written shifts go wrong: the full width (no shift by 32), the top bit, and a
// narrow register whose arithmetic promotes to int.
static_assert(Wide::All::Mask == 0xFFFFFFFF && Wide::All::Max == 0xFFFFFFFF);
static_assert(Wide::Top::Mask == 0x80000000 && Wide::Top::Width == 1);
static_assert(Wide::Middle::Mask == 0x0000FF00);
static_assert(Narrow::Parity::Mask == 0x38 && Narrow::Parity::Max == 0x7);
static_assert(Wide::Offset == 0x10 && Narrow::Offset == 0x03);

TEST(RegisterField, PlaceInsertAndExtractTouchOnlyTheField) {
  // A value too wide for its field loses its high bits rather than spilling into a neighbour.
  EXPECT_EQ(Wide::Middle::Place(0x1AB), 0x0000AB00u);
  EXPECT_EQ(Narrow::Parity::Place(0xF), 0x38u);
  EXPECT_EQ(Wide::Middle::Insert(0x12345678, 0xCD), 0x1234CD78u);
  EXPECT_EQ(Narrow::Parity::Insert(0xFF, 0), 0xC7u);
  EXPECT_EQ(Wide::Middle::Extract(0x1234CD78), 0xCDu);
  EXPECT_EQ(Wide::All::Extract(0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_TRUE(Wide::Top::IsSet(0x80000000));
  EXPECT_FALSE(Wide::Top::IsSet(0x7FFFFFFF));
  EXPECT_EQ(Wide::Middle::Constant<0xFF>(), 0x0000FF00u);
}

} // namespace
