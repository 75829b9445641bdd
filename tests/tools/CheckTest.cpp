// check against board logs made from the model's own output, healthy and damaged each way a
// capture gets damaged: exactly the findings the damage explains, nothing more.
#include "tests/tools/ToolRun.h"
#include "tool/check/LogChecker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

namespace {

using sim::check::CheckTotals;
using sim::check::Finding;
using sim::tables::TableId;
using tools::BootLines;
using tools::JoinLines;
using Lines = std::vector<std::string>;

class Collect : public sim::check::FindingSink {
public:
  void Report(const Finding& finding) override { findings.push_back(finding); }
  void RunDone(const sim::check::RunSummary& run) override { runs.push_back(run); }
  std::vector<Finding> findings;
  std::vector<sim::check::RunSummary> runs;
};

struct Checked {
  std::vector<std::string> findings; // "kind line record"
  CheckTotals totals;
};

Checked CheckText(const std::string& log, std::optional<TableId> forced = std::nullopt) {
  std::istringstream in(log);
  Collect sink;
  bool readFailed = false;
  Checked checked{{}, sim::check::CheckLog(in, forced, sink, readFailed)};
  EXPECT_FALSE(readFailed);
  for (const Finding& f : sink.findings) {
    checked.findings.push_back(std::string(sim::check::FindingKindName(f.kind)) + " " +
                               std::to_string(f.line) + " " +
                               (f.record ? std::to_string(*f.record) : "-"));
  }
  return checked;
}

// The default board's log: line 1 start, 2 banner, 3 heading, record N on line N + 3, then the
// end message on line 237.
const Lines& BxLines() {
  static const Lines lines = BootLines(sim::BoardConfig{});
  return lines;
}
constexpr size_t FirstRecordLine = 4;
size_t LineOf(size_t record) {
  return record + FirstRecordLine - 1;
}
std::string& RecordLine(Lines& lines, size_t record) {
  return lines[LineOf(record) - 1];
}

// The cases damage the default board's log by its line numbers: a boot whose text is not that
// log (a fault upstream of check) stops each test before it reads a line that is not there.
class Check : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(BxLines().size(), LineOf(233) + 1) << "the default board's boot is not a whole log";
  }
};

TEST_F(Check, HealthyLogsHaveNoFinding) {
  struct Case {
    const char* name;
    sim::BoardConfig board;
    const char* table;
    size_t records;
  };
  const Case cases[] = {{"default board", sim::BoardConfig{}, "Bx", 233},
                        {"--pnp 4", tools::BoardWithPnp(4), "A0/A1", 172},
                        {"--pnp 5", tools::BoardWithPnp(5), "Bx", 233}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = CheckText(JoinLines(BootLines(c.board)));
    EXPECT_EQ(checked.findings, std::vector<std::string>{});
    ASSERT_EQ(checked.totals.tables.size(), 1u);
    EXPECT_EQ(sim::tables::GetTable(checked.totals.tables[0]).name, c.table);
    EXPECT_EQ(checked.totals.expected, c.records);
    EXPECT_EQ(checked.totals.seen, c.records);
    EXPECT_EQ(checked.totals.applied, c.records);
    EXPECT_EQ(checked.totals.runs, 1u);
  }
}

TEST_F(Check, EachDamageGivesExactlyItsFindings) {
  struct Case {
    const char* damage;
    std::function<void(Lines&)> apply;
    std::vector<std::string> findings;
  };
  const auto replace = [](std::string& line, const std::string& from, const std::string& to) {
    const size_t at = line.rfind(from);
    ASSERT_NE(at, std::string::npos) << line;
    line.replace(at, from.size(), to);
  };
  const Case cases[] = {
      {"a line deleted",
       [](Lines& l) { l.erase(l.begin() + static_cast<long>(LineOf(50) - 1)); },
       // Where it should have been: before record 51's line, now line 53.
       {"missing 53 50"}},
      {"a Result changed",
       [&](Lines& l) { replace(RecordLine(l, 10), "Result:       1", "Result:       0"); },
       {"mismatch 13 10"}},
      {"a Value changed (another build's table)",
       [&](Lines& l) { replace(RecordLine(l, 10), "Value:       1", "Value:       0"); },
       // One finding on its own line, not an unexpected line and a missing record.
       {"wrong-value 13 10"}},
      {"two lines swapped",
       [](Lines& l) { std::swap(RecordLine(l, 30), RecordLine(l, 31)); },
       {"out-of-order 34 30"}},
      {"two lines far apart swapped",
       [](Lines& l) { std::swap(RecordLine(l, 40), RecordLine(l, 180)); },
       {"out-of-order 43 180", "out-of-order 183 40"}},
      {"a line cut short", [](Lines& l) { RecordLine(l, 100).resize(40); }, {"malformed 103 100"}},
      {"a line cut inside its head",
       [](Lines& l) { RecordLine(l, 101).resize(12); },
       {"malformed 104 101"}},
      {"a garbled byte", [](Lines& l) { RecordLine(l, 7)[9] = '\xFF'; }, {"malformed 10 7"}},
      {"a garbled digit", [](Lines& l) { RecordLine(l, 8).back() = 'x'; }, {"malformed 11 8"}},
      {"a line doubled",
       [](Lines& l) { l.insert(l.begin() + static_cast<long>(LineOf(120)), RecordLine(l, 120)); },
       {"duplicate 124 120"}},
      {"one of three identical lines doubled",
       [](Lines& l) { l.insert(l.begin() + static_cast<long>(LineOf(163)), RecordLine(l, 163)); },
       // Three identical lines and a fourth: the fourth is the one too many.
       {"duplicate 169 165"}},
      {"a line no record has",
       [&](Lines& l) {
         l.insert(l.begin() + 10, RecordLine(l, 5));
         replace(l[10], "PortID: 0x0", "PortID: 0x9");
       },
       {"unexpected 11 -"}},
      {"foreign text and timestamps",
       [](Lines& l) {
         Lines noisy{"BdsDxe: loading Boot0001 \"UEFI QEMU HARDDISK\"", "\x1b[2J\x1b[01;01H"};
         for (size_t i = 0; i < l.size(); ++i) {
           noisy.push_back("[  " + std::to_string(i) + ".004211] " + l[i]);
           if (i % 17 == 0) {
             noisy.push_back("PciBus: Discovered PCI @ [00|1F|00] Output ready. Result: 3");
           }
         }
         l = noisy;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    Lines lines = BxLines();
    ASSERT_NO_FATAL_FAILURE(c.apply(lines));
    EXPECT_EQ(CheckText(JoinLines(lines)).findings, c.findings);
  }
}

TEST_F(Check, LineEndsAndDamagesCombine) {
  Lines lines = BxLines();
  RecordLine(lines, 200).resize(30);                              // line 203
  std::swap(RecordLine(lines, 60), RecordLine(lines, 61));        // line 64
  lines.erase(lines.begin() + static_cast<long>(LineOf(20) - 1)); // record 20, line 23
  const std::vector<std::string> expected = {"missing 23 20", "out-of-order 63 60",
                                             "malformed 202 200"};
  EXPECT_EQ(CheckText(JoinLines(lines, "\r\n")).findings, expected);
  EXPECT_EQ(CheckText(JoinLines(lines, "\n")).findings, expected);
  EXPECT_EQ(CheckText(JoinLines(lines, "\r\r\n")).findings, expected);
  // A progress counter's lone CRs end no line, as an editor shows them: its one line moves the
  // findings down one.
  const std::vector<std::string> below = {"missing 24 20", "out-of-order 64 60",
                                          "malformed 203 200"};
  EXPECT_EQ(CheckText("Loading 1%\r2%\r3%\r\n" + JoinLines(lines, "\r\n")).findings, below);
}

TEST_F(Check, EveryMismatchOfTheQ35BoardIsFound) {
  sim::BoardConfig board;
  board.kind = sim::BoardKind::Q35;
  const Checked checked = CheckText(JoinLines(BootLines(board)));
  // Nothing answers on q35: every field reads back 0, so each record with a value is a mismatch.
  std::vector<std::string> expected;
  const auto records = sim::tables::GetTable(TableId::Bx).records;
  for (size_t r = 0; r < records.size(); ++r) {
    if (records[r].Value != 0) {
      expected.push_back("mismatch " + std::to_string(LineOf(r + 1)) + " " + std::to_string(r + 1));
    }
  }
  EXPECT_GT(expected.size(), 100u);
  EXPECT_EQ(checked.findings, expected);
  EXPECT_EQ(checked.totals.seen, 233u);
  EXPECT_EQ(checked.totals.applied, 233u - expected.size());
}

TEST_F(Check, LogsThatStartOrEndMidway) {
  struct Case {
    const char* name;
    std::function<std::string()> log;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"ends inside record 181's line",
       [] {
         Lines lines(BxLines().begin(), BxLines().begin() + static_cast<long>(LineOf(181)));
         std::string text = JoinLines(lines);
         return text.substr(0, text.size() - 30);
       },
       {"malformed 184 181", "truncated 184 182"}},
      {"ends after the banner",
       [] { return JoinLines(Lines(BxLines().begin(), BxLines().begin() + 2)); },
       {"truncated 2 1"}},
      {"ends after the start message", [] { return JoinLines({BxLines()[0]}); }, {"truncated 1 -"}},
      {"starts at record 21",
       [] {
         return "UART: capture started\r\n" +
                JoinLines(
                    Lines(BxLines().begin() + static_cast<long>(LineOf(21) - 1), BxLines().end()));
       },
       // One finding for the records before the capture, on the last of them.
       {"cut-start 2 20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckText(c.log()).findings, c.findings);
  }
}

TEST_F(Check, TheBxTableIsKnownFromItsRecordLinesWhenTheBannerIsLost) {
  Lines lines = BxLines();
  lines.erase(lines.begin() + 1); // the banner
  const Checked checked = CheckText(JoinLines(lines));
  EXPECT_EQ(checked.findings, std::vector<std::string>{});
  EXPECT_EQ(checked.totals.inferredRuns, 1u);
  EXPECT_EQ(checked.totals.tables, std::vector<TableId>{TableId::Bx});
}

TEST_F(Check, TheOptionOverridesTheBanner) {
  // A Bx log against A0A1: the two fields Bx writes another value to are a wrong value each,
  // the record Bx leaves out is missing, and every line Bx adds is unexpected.
  const Checked checked = CheckText(JoinLines(BxLines()), TableId::A0A1);
  std::vector<std::string> missing;
  size_t unexpected = 0;
  for (const std::string& finding : checked.findings) {
    if (finding.starts_with("missing") || finding.starts_with("wrong-value")) {
      missing.push_back(finding);
    } else {
      EXPECT_TRUE(finding.starts_with("unexpected")) << finding;
      ++unexpected;
    }
  }
  EXPECT_EQ(missing, (std::vector<std::string>{"wrong-value 29 26", "missing 76 72",
                                               "wrong-value 121 118"}));
  EXPECT_EQ(unexpected, 1u + 61u);
}

TEST_F(Check, DisabledRunsAndAssertions) {
  const std::string disabled = JoinLines(BootLines(tools::BoardWithPnp(0)));
  const Checked plain = CheckText(disabled);
  EXPECT_EQ(plain.findings, std::vector<std::string>{});
  EXPECT_EQ(plain.totals.disabledRuns, 1u);
  EXPECT_EQ(CheckText(disabled, TableId::Bx).findings, std::vector<std::string>{"disabled 2 -"});

  sim::BoardConfig trap;
  trap.setup.present = false;
  trap.recovery.size = 1000;
  // The failed status and the assertion on it are one finding, and the run stopped there: no
  // cut capture to report besides.
  const std::vector<std::string> expected = {"assertion 4 -"};
  EXPECT_EQ(CheckText(JoinLines(BootLines(trap))).findings, expected);
}

TEST_F(Check, EachRunIsCheckedOnItsOwn) {
  Lines second = BxLines();
  RecordLine(second, 5).resize(20);
  Lines log = BootLines(tools::BoardWithPnp(4)); // 176 lines
  log.push_back("Rebooting...");
  log.insert(log.end(), second.begin(), second.end());
  // Another module's failed-status assertion outside any run of ours is not ours.
  log.push_back("ASSERT_EFI_ERROR (Status = Not Found)");
  const Checked checked = CheckText(JoinLines(log));
  EXPECT_EQ(checked.findings,
            std::vector<std::string>{"malformed " + std::to_string(177 + LineOf(5)) + " 5"});
  EXPECT_EQ(checked.totals.runs, 2u);
  EXPECT_EQ(checked.totals.tables, (std::vector<TableId>{TableId::A0A1, TableId::Bx}));
  EXPECT_EQ(checked.totals.expected, 172u + 233u);
}

TEST_F(Check, ARunWhoseStartAndBannerAreLostIsStillARunOfItsOwn) {
  Lines log = BxLines();
  log.pop_back(); // and the first run's end message
  const Lines& second = BxLines();
  log.insert(log.end(), second.begin() + 2, second.end()); // from its heading on
  const Checked checked = CheckText(JoinLines(log));
  EXPECT_EQ(checked.findings, std::vector<std::string>{});
  EXPECT_EQ(checked.totals.runs, 2u);
  EXPECT_EQ(checked.totals.inferredRuns, 1u);
}

TEST_F(Check, ARunFarLongerThanItsTableStaysBounded) {
  // 5000 copies of record 1's line: the first is the record, every other one a duplicate, and
  // the table's other records are missing.
  std::string log = BxLines()[0] + "\r\n" + BxLines()[1] + "\r\n";
  for (int i = 0; i < 5000; ++i) {
    log += BxLines()[LineOf(1) - 1] + "\r\n";
  }
  const Checked checked = CheckText(log);
  size_t duplicates = 0;
  size_t missing = 0;
  for (const std::string& finding : checked.findings) {
    duplicates += finding.starts_with("duplicate") ? 1 : 0;
    missing += finding.starts_with("missing") ? 1 : 0;
  }
  EXPECT_EQ(duplicates, 4999u);
  EXPECT_EQ(missing, 232u);
  EXPECT_EQ(checked.findings.size(), duplicates + missing);
}

} // namespace

namespace {

// Every way a capture tool stores the same healthy log reads as that log.
TEST_F(Check, CapturesInOtherEncodingsAndLineEndsReadTheSame) {
  const std::string plain = JoinLines(BxLines());
  auto utf16 = [&](bool little, bool mark) {
    std::string text = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (const char c : plain) {
      text += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return text;
  };
  std::string coloured;
  for (const std::string& line : BxLines()) {
    coloured += "\x1b[0;32m" + line.substr(0, 12) + "\x1b[1m" + line.substr(12) + "\x1b[0m\r\n";
  }
  struct Case {
    const char* name;
    std::string log;
    sim::check::LogEncoding encoding;
  };
  using sim::check::LogEncoding;
  const Case cases[] = {
      {"UTF-16LE with a mark", utf16(true, true), LogEncoding::Utf16Le},
      {"UTF-16BE with a mark", utf16(false, true), LogEncoding::Utf16Be},
      {"UTF-16LE without one", utf16(true, false), LogEncoding::Utf16Le},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + plain, LogEncoding::Utf8Bom},
      {"terminal colours", coloured, LogEncoding::Utf8},
      {"CR alone", JoinLines(BxLines(), "\r"), LogEncoding::Utf8},
      {"LF alone", JoinLines(BxLines(), "\n"), LogEncoding::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked checked = CheckText(c.log);
    EXPECT_EQ(checked.findings, std::vector<std::string>{});
    EXPECT_EQ(checked.totals.applied, 233u);
    EXPECT_EQ(checked.totals.encoding, c.encoding);
  }
  // Four bytes a character: text in no encoding check reads, and said so.
  std::string utf32;
  for (const char c : plain) {
    utf32 += std::string{c, '\0', '\0', '\0'};
  }
  const Checked unreadable = CheckText(utf32);
  EXPECT_EQ(unreadable.totals.encoding, LogEncoding::Unreadable);
  EXPECT_EQ(unreadable.totals.unreadable, "UTF-32");
  EXPECT_EQ(unreadable.totals.runs, 0u);
}

TEST_F(Check, EachFindingNamesItsRunAndEachRunIsSummedUp) {
  Lines log = BootLines(tools::BoardWithPnp(4)); // run 1: A0A1, 176 lines
  Lines second = BxLines();
  second.erase(second.begin() + static_cast<long>(LineOf(7) - 1)); // run 2 loses record 7
  log.insert(log.end(), second.begin(), second.end());
  std::istringstream in(JoinLines(log));
  Collect sink;
  bool readFailed = false;
  const CheckTotals totals = sim::check::CheckLog(in, std::nullopt, sink, readFailed);
  ASSERT_EQ(sink.findings.size(), 1u);
  EXPECT_EQ(sink.findings[0].run, 2u);
  ASSERT_EQ(sink.runs.size(), 2u);
  EXPECT_EQ(sink.runs[0].table, TableId::A0A1);
  EXPECT_EQ(sink.runs[0].findings, 0u);
  EXPECT_EQ(sink.runs[0].firstLine, 1u);
  EXPECT_EQ(sink.runs[1].run, 2u);
  EXPECT_EQ(sink.runs[1].firstLine, 177u);
  EXPECT_EQ(sink.runs[1].seen, 232u);
  EXPECT_EQ(sink.runs[1].byKind[sim::check::FindingKindIndex(sim::check::FindingKind::Missing)],
            1u);
  EXPECT_EQ(totals.findings, 1u);

  // The text report gives a line per run when there are several, and the JSON a summary each.
  const tools::CommandRun text = [&] {
    const scenario::TempFile file("two-runs.log", JoinLines(log));
    return tools::RunCommand({"check", file.Path()});
  }();
  EXPECT_NE(text.out.find(": run 1, lines 1-176: table A0/A1 from its banner; 172 records "
                          "expected, 172 seen, 172 applied; 0 findings\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(": run 2, lines 177-412: table Bx from its banner; 233 records "
                          "expected, 232 seen, 232 applied; 1 finding (1 missing)\n"),
            std::string::npos)
      << text.out;
}

TEST_F(Check, ARunThatStopsAtTheAssertionIsNoCutCapture) {
  // A run whose records stop at the driver's assertion: one finding, the assertion, naming the
  // first record without a line; no truncation besides.
  Lines lines(BxLines().begin(), BxLines().begin() + static_cast<long>(LineOf(40)));
  lines.push_back("ASSERT [Korrin] MsgBus.cpp(31): Port < 0x100");
  std::istringstream in(JoinLines(lines));
  Collect sink;
  bool readFailed = false;
  sim::check::CheckLog(in, std::nullopt, sink, readFailed);
  ASSERT_EQ(sink.findings.size(), 1u);
  EXPECT_EQ(sink.findings[0].kind, sim::check::FindingKind::Assertion);
  EXPECT_EQ(sink.findings[0].record, 41u);
  EXPECT_NE(sink.findings[0].text.find("the run stops here"), std::string::npos);
  ASSERT_EQ(sink.runs.size(), 1u);
  EXPECT_TRUE(sink.runs[0].stoppedAtAssertion);
}

} // namespace
