// The boot summary's facts from the driver's text: read with the log checker's line parser, so
// a record line cut short by a dying console counts as programmed but tells no read-back.
#include "tool/cli/BootFacts.h"

#include <gtest/gtest.h>

namespace {

using sim::tool::BootFacts;
using sim::tool::GatherFacts;

// The serial text cut inside the first record line whose Result has two digits or more, just
// before its last digit: what is left still looks like a whole line with a smaller Result.
TEST(BootFacts, ARecordLineCutInsideItsResultTellsNoMismatch) {
  const sim::tool::Options options;
  sim::BootResult result = sim::Boot(options.board);
  const BootFacts whole = GatherFacts(options, result);
  ASSERT_EQ(whole.table, "Bx");
  ASSERT_EQ(whole.recordsProgrammed, 233u);
  ASSERT_TRUE(whole.mismatches && whole.mismatches->empty());

  size_t lines = 0;
  size_t cut = std::string::npos;
  for (size_t at = result.uart.find("Output PwrPerf Register:"); at != std::string::npos;
       at = result.uart.find("Output PwrPerf Register:", at + 1)) {
    ++lines;
    const size_t end = result.uart.find('\r', at);
    const std::string line = result.uart.substr(at, end - at);
    const std::string digits = line.substr(line.rfind(' ') + 1);
    if (digits.size() >= 2) {
      cut = end - 1;
      break;
    }
  }
  ASSERT_NE(cut, std::string::npos);
  result.uart.resize(cut);
  const BootFacts facts = GatherFacts(options, result);
  EXPECT_EQ(facts.table, "Bx");
  EXPECT_EQ(facts.recordsProgrammed, lines);
  ASSERT_TRUE(facts.mismatches);
  EXPECT_TRUE(facts.mismatches->empty()) << facts.mismatches->front().result;
}

// On q35 the banner, the records and the fields that did not take, as the checker reads them.
TEST(BootFacts, Q35MismatchesAreTheRecordLinesWhoseResultDiffers) {
  sim::tool::Options options;
  options.board.kind = sim::BoardKind::Q35;
  const BootFacts facts = GatherFacts(options, sim::Boot(options.board));
  EXPECT_EQ(facts.table, "Bx");
  EXPECT_EQ(facts.recordsProgrammed, 233u);
  ASSERT_TRUE(facts.mismatches);
  ASSERT_EQ(facts.mismatches->size(), 154u);
  const sim::tool::FieldMismatch& first = facts.mismatches->front();
  EXPECT_EQ(first.record, 1u);
  EXPECT_EQ(first.port, 0x00);
  EXPECT_EQ(first.offset, 0x18u);
  EXPECT_EQ(first.highBit, 22u);
  EXPECT_EQ(first.lowBit, 22u);
  EXPECT_EQ(first.value, 1u);
  EXPECT_EQ(first.result, 0u);
}

} // namespace
