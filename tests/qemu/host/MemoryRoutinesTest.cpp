// The image's own memory routines, built on the host under other names so they do not replace
// the C library's. Each case writes into a guarded buffer: bytes outside the range must survive.
#include <gtest/gtest.h>

#include <string>

#define memset ImageMemset
#define memcpy ImageMemcpy
#define memmove ImageMemmove
#define memcmp ImageMemcmp
#include "src/Platform/X64/Memory.cpp"
#undef memset
#undef memcpy
#undef memmove
#undef memcmp

namespace {

struct MoveCase {
  const char* Name;
  size_t To;
  size_t From;
  size_t Count;
  const char* Expected;
};

// Overlap in both directions is where a single copy loop goes wrong.
const MoveCase MoveCases[] = {
    {"destination after source, overlapping", 2, 0, 5, "0101234789"},
    {"destination before source, overlapping", 0, 2, 5, "2345656789"},
    {"destination one past source", 1, 0, 9, "0012345678"},
    {"same range", 3, 3, 4, "0123456789"},
    {"adjacent, no overlap", 5, 0, 5, "0123401234"},
    {"nothing to move", 4, 0, 0, "0123456789"},
};

TEST(ImageMemoryRoutines, MemmoveKeepsSourceBytesUntilCopied) {
  for (const auto& Case : MoveCases) {
    std::string Buffer = "0123456789";
    void* Result = ImageMemmove(&Buffer[Case.To], &Buffer[Case.From], Case.Count);
    EXPECT_EQ(Buffer, Case.Expected) << Case.Name;
    EXPECT_EQ(Result, &Buffer[Case.To]) << Case.Name;
  }
}

TEST(ImageMemoryRoutines, MemcpyAndMemsetTouchExactlyTheirRange) {
  std::string Buffer = "..........";
  EXPECT_EQ(ImageMemcpy(&Buffer[2], "abcd", 4), &Buffer[2]);
  EXPECT_EQ(Buffer, "..abcd....");
  // The fill value is converted to a byte: 0x141 fills with 'A'.
  EXPECT_EQ(ImageMemset(&Buffer[5], 0x141, 3), &Buffer[5]);
  EXPECT_EQ(Buffer, "..abcAAA..");
  ImageMemset(&Buffer[0], 'x', 0);
  EXPECT_EQ(Buffer, "..abcAAA..");
}

struct CompareCase {
  const char* Name;
  const char* Left;
  const char* Right;
  size_t Count;
  int Sign;
};

// Bytes compare as unsigned: 0x80 is greater than 0x01.
const CompareCase CompareCases[] = {
    {"equal", "abc", "abc", 3, 0},
    {"nothing to compare", "abc", "xyz", 0, 0},
    {"difference past the count", "abX", "abY", 2, 0},
    {"left smaller", "abc", "abd", 3, -1},
    {"left greater", "b", "a", 1, 1},
    {"high byte is greater", "\x80", "\x01", 1, 1},
    {"low byte is smaller", "\x01", "\xFF", 1, -1},
};

TEST(ImageMemoryRoutines, MemcmpOrdersByFirstDifferingUnsignedByte) {
  for (const auto& Case : CompareCases) {
    int Result = ImageMemcmp(Case.Left, Case.Right, Case.Count);
    EXPECT_EQ((Result > 0) - (Result < 0), Case.Sign) << Case.Name;
  }
}

} // namespace
