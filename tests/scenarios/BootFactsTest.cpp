// The boot summary's facts from what the model observed, never from the driver's text.
#include "tool/boot/BootFacts.h"
#include "tests/support/ScenarioHelpers.h"
#include "tool/boot/BootRun.h"
#include "tool/boot/Summary.h"

#include <gtest/gtest.h>

namespace {

using sim::tool::BootFacts;
using sim::tool::GatherFacts;

// The facts are what the model saw: the driver's text, cut or lost, changes none of them.
TEST(BootFacts, TheConsoleTextChangesNoFact) {
  const sim::tool::BootOptions options;
  sim::BootResult result = sim::Boot(options.board);
  const BootFacts whole = GatherFacts(options, result);
  ASSERT_EQ(whole.table, "Bx");
  ASSERT_EQ(whole.recordsProgrammed, 233u);
  ASSERT_TRUE(whole.mismatches && whole.mismatches->empty());

  for (const size_t keep : {size_t{0}, result.uart.size() / 2}) {
    sim::BootResult cut = result;
    cut.uart.resize(keep);
    const BootFacts facts = GatherFacts(options, cut);
    EXPECT_EQ(facts.table, whole.table) << keep;
    EXPECT_EQ(facts.recordsProgrammed, whole.recordsProgrammed) << keep;
    EXPECT_EQ(facts.mismatches, whole.mismatches) << keep;
    EXPECT_EQ(facts.reason, whole.reason) << keep;
  }
}

// A dead console still leaves the table and the records as the mailbox saw them.
TEST(BootFacts, ADeadUartLeavesTheTableAndTheRecordsKnown) {
  sim::tool::BootOptions options;
  options.board.faults = {{sim::FaultKind::UartStuck}};
  const BootFacts facts = GatherFacts(options, sim::Boot(options.board));
  EXPECT_TRUE(facts.consoleDead);
  EXPECT_EQ(facts.table, "Bx");
  EXPECT_EQ(facts.recordsProgrammed, 233u);
  ASSERT_TRUE(facts.mismatches);
  EXPECT_TRUE(facts.mismatches->empty());
}

// On q35 nothing answers the mailbox: every command is issued, none answered, and each field
// whose value is not zero reads back zero.
TEST(BootFacts, OnQ35EveryCommandGoesUnansweredAndNonZeroFieldsReadZero) {
  sim::tool::BootOptions options;
  options.board.kind = sim::BoardKind::Q35;
  const BootFacts facts = GatherFacts(options, sim::Boot(options.board));
  EXPECT_EQ(facts.table, "Bx");
  EXPECT_EQ(facts.recordsProgrammed, 233u);
  EXPECT_EQ(facts.mailboxAccesses, 2097u);
  EXPECT_EQ(facts.mailboxCommands, 699u);
  EXPECT_EQ(facts.mailboxAnswered, 0u);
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

// A driver fault a device model saw (bad mailbox commands, say) is a line of the summary, an
// entry of the JSON's model_faults, and by itself enough for --strict to fail, even where every
// field happens to read back as written.
TEST(BootFacts, AModelFaultIsInTheSummaryAndFailsStrict) {
  const sim::tool::BootOptions options;
  sim::BootResult result = sim::Boot(options.board);
  EXPECT_EQ(sim::tool::StrictFailure(GatherFacts(options, result)), "");

  const std::string what = "mailbox command no sideband unit answers (opcode or byte enables)";
  result.modelFaults.push_back({what, 3});
  const BootFacts facts = GatherFacts(options, result);
  ASSERT_TRUE(facts.mismatches && facts.mismatches->empty());
  EXPECT_NE(sim::tool::SummaryText(facts, "korrin-sim").find("model fault: " + what + " (3 times)"),
            std::string::npos);
  const auto json = sim::tool::SummaryJson(facts, 5);
  ASSERT_EQ(json.at("model_faults").size(), 1u);
  EXPECT_EQ(json.at("model_faults")[0].at("what"), what);
  EXPECT_EQ(json.at("model_faults")[0].at("count"), 3);
  EXPECT_EQ(sim::tool::StrictFailure(facts), "a device model saw a driver fault (" + what + ")");
}

} // namespace
