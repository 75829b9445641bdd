/*
 * Checks that the simulated sideband register file answers from its current contents, even when
 * presets, masks or first writes come between commands to one register. Scripted cases run as
 * lists of steps, each read checked on the spot, followed by a comparison of the whole file and
 * its set of touched keys. A separate test covers copying and assignment. The last one runs
 * thousands of pseudo-random operations on the file and on a simple map-based reference side by
 * side, so the two must be given the same operations in the same order.
 */
#include "model/devices/Sideband.h"
#include "tests/support/Cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using sim::SidebandKey;
using sim::SidebandKeys;
using sim::SidebandRegisters;
using sim::SidebandValues;

// Neighbours differ in one part of the key only: A and B share a port, A and C share an offset. A
// lookup that compares just one part would mix them up.
constexpr SidebandKey A{0x03, 0x11};
constexpr SidebandKey B{0x03, 0x12};
constexpr SidebandKey C{0x04, 0x11};
constexpr SidebandKey D{0x04, 0x4900};

// Sticky stands for SetNonSticky: it sets the mask of bits that later writes leave at their old
// value.
enum class Op { Read, Write, Preset, Sticky };

struct Step {
  Op op;
  SidebandKey key;
  uint32_t value; // written, preset or mask; for a read, what it must return
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  SidebandValues values;
  SidebandKeys touched;
};

// Only a read checks anything; the other steps change the file and show their effect in later
// reads or in the final comparison.
void Apply(SidebandRegisters& file, const Step& step) {
  switch (step.op) {
  case Op::Read:
    EXPECT_EQ(file.Read(step.key), step.value);
    break;
  case Op::Write:
    file.Write(step.key, step.value);
    break;
  case Op::Preset:
    file.Preset(step.key, step.value);
    break;
  case Op::Sticky:
    file.SetNonSticky(step.key, step.value);
    break;
  }
}

class SimSideband : public testing::TestWithParam<Case> {};

// The driver's read, write, read-back of one register, with presets and masks dropped in where a
// remembered lookup would go stale.
TEST_P(SimSideband, EveryStepSeesTheFileAsItIsNow) {
  const Case& c = GetParam();
  SidebandRegisters file;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    Apply(file, c.steps[i]);
  }
  // Compares the whole contents, so an entry created by merely reading an absent register fails
  // here, although the same read must appear among the touched keys.
  EXPECT_EQ(file.Values(), c.values);
  EXPECT_EQ(file.Touched(), c.touched);
}

// In the mask row, 0xFF is written, mask 0x0F is set and 0 is written: the low four bits survive
// and 0x0F reads back. In the last row, C exists first and the writes then add keys before and
// after it, after which B and C must still be found under their own keys.
const Case kCases[] = {
    {"PresetAfterReadingAnAbsentRegister",
     {{Op::Read, A, 0}, {Op::Preset, A, 5}, {Op::Read, A, 5}, {Op::Write, A, 7}, {Op::Read, A, 7}},
     {{A, 7}},
     {A}},
    {"PresetAfterAWrite", {{Op::Write, A, 1}, {Op::Preset, A, 2}, {Op::Read, A, 2}}, {{A, 2}}, {A}},
    {"MaskSetAfterTheLastCommand",
     {{Op::Write, A, 0xFF}, {Op::Sticky, A, 0x0F}, {Op::Write, A, 0x00}, {Op::Read, A, 0x0F}},
     {{A, 0x0F}},
     {A}},
    {"MaskHeldAcrossReadWriteReadBack",
     {{Op::Preset, A, 0x80004000},
      {Op::Sticky, A, 0xC000},
      {Op::Read, A, 0x80004000},
      {Op::Write, A, 0x8001},
      {Op::Read, A, 0x4001}},
     {{A, 0x4001}},
     {A}},
    {"PresetOfAnotherRegisterBetweenCommands",
     {{Op::Read, A, 0}, {Op::Preset, B, 9}, {Op::Write, A, 1}, {Op::Read, A, 1}, {Op::Read, B, 9}},
     {{A, 1}, {B, 9}},
     {A, B}},
    {"RegistersOnlyReadLeaveNoEntry",
     {{Op::Write, A, 1}, {Op::Read, B, 0}, {Op::Write, A, 2}, {Op::Read, B, 0}, {Op::Read, D, 0}},
     {{A, 2}},
     {A, B, D}},
    {"FirstWritesOnEitherSideOfAPreset",
     {{Op::Preset, C, 3},
      {Op::Read, B, 0},
      {Op::Write, B, 2},
      {Op::Write, D, 4},
      {Op::Write, A, 1},
      {Op::Read, B, 2},
      {Op::Read, C, 3}},
     {{A, 1}, {B, 2}, {C, 3}, {D, 4}},
     {A, B, C, D}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SimSideband, testing::ValuesIn(kCases), support::CaseName{});

// A copy is a file of its own: neither side's writes reach the other.
TEST(SimSidebandCopy, CopiesDoNotShareRegisters) {
  SidebandRegisters original;
  original.Write(A, 1);
  SidebandRegisters copy(original);
  copy.Write(A, 2);
  original.Write(A, 3);
  SidebandRegisters assigned;
  // Gives the target a touched key and a past lookup of its own; the assignment must replace both,
  // which is why only A is touched at the end.
  assigned.Read(B);
  assigned = copy;
  assigned.Write(A, 4);
  EXPECT_EQ(original.Value(A), 3u);
  EXPECT_EQ(copy.Value(A), 2u);
  EXPECT_EQ(assigned.Value(A), 4u);
  EXPECT_EQ(assigned.Touched(), SidebandKeys{A});
}

// The file against a plain one that looks every key up afresh, over a long mixed run: runs on one
// key, as the driver makes, and keys seen for the first time all through it.
TEST(SimSidebandReference, AMixedRunMatchesAFileWithoutMemory) {
  struct Plain {
    std::map<SidebandKey, uint32_t> values, nonSticky;
    std::set<SidebandKey> touched;
    // An absent register reads as zero and gets no entry, the same rule the file must follow.
    uint32_t Old(SidebandKey key) const {
      auto it = values.find(key);
      return it == values.end() ? 0 : it->second;
    }
  } plain;
  SidebandRegisters file;
  // The fixed seed gives the same sequence on every run, so a failing step number can be
  // reproduced.
  std::mt19937 draw(7);
  SidebandKey key = A;
  for (int i = 0; i < 4000; ++i) {
    if (draw() % 2 == 0) {
      // Four ports by 64 offsets make 256 keys, few enough for 4000 steps to come back to them
      // with values and masks already set. In the other half of the rounds the previous key stays.
      key = {static_cast<uint8_t>(draw() % 4), static_cast<uint32_t>(draw() % 64)};
    }
    const uint32_t value = static_cast<uint32_t>(draw());
    // Out of ten draws, one presets, one sets a mask, four write and four read.
    switch (draw() % 10) {
    case 0:
      file.Preset(key, value);
      // A preset ignores the mask and doesn't mark the key as touched; only reads and writes do.
      plain.values[key] = value;
      break;
    case 1:
      file.SetNonSticky(key, value);
      // A new mask replaces the old one and leaves the stored value alone.
      plain.nonSticky[key] = value;
      break;
    case 2:
    case 3:
    case 4:
    case 5: {
      plain.touched.insert(key);
      const uint32_t keep = plain.nonSticky.count(key) != 0 ? plain.nonSticky[key] : 0;
      plain.values[key] = (value & ~keep) | (plain.Old(key) & keep);
      file.Write(key, value);
      break;
    }
    default:
      plain.touched.insert(key);
      ASSERT_EQ(file.Read(key), plain.Old(key)) << "step " << i;
    }
  }
  SidebandValues values;
  for (const auto& [k, v] : plain.values) {
    values[k] = v;
  }
  EXPECT_EQ(file.Values(), values);
  // The set iterates in ascending order without duplicates, so the file's touched keys must come
  // out that way too.
  EXPECT_TRUE(std::ranges::equal(file.Touched(), plain.touched));
}

} // namespace
