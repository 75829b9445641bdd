/*
 * Sorts each line by kind, gathers the driver's lines into run_, and analyses that run when a
 * later line shows it is over or when Finish is called. Flush sends the run through AnalyseRun and
 * Count, which numbers it, adds it to the totals and emits its findings; EndRun then hands on its
 * summary. A run that outgrows the aligner is counted early, and its further lines are checked
 * singly under the same number. Lines must come in rising order, with one Finish after the last.
 */
#include "tool/check/LogChecker.h"

#include "tool/check/LineReader.h"

#include <algorithm>

namespace sim::check {

using tables::TableId;

LogChecker::LogChecker(std::optional<TableId> forced, FindingSink& sink)
    : forced_(forced), sink_(sink) {}

// A message that cannot belong to the current run begins a new one: its start message was lost.
void LogChecker::NewRunUnless(bool keep, uint64_t number) {
  if (!keep) {
    Flush(number - 1);
  }
}

void LogChecker::Line(uint64_t number, std::string_view text) {
  const LogLine line = ClassifyLine(text);
  // Taken before the switch, while run_ is still the run that came before this line.
  const bool finished = run_.ended || run_.disabled;
  switch (line.kind) {
  case LineKind::Other:
    return;
  case LineKind::Start:
    Flush(number - 1);
    run_.started = true;
    break;
  case LineKind::Banner:
    // A run has one banner, and it comes before the record lines. For banner, records, banner, the
    // second banner closes the first run at the line before it. The flush must come first, because
    // it resets run_ and would wipe the new banner.
    NewRunUnless(!finished && !run_.banner && !run_.HasRecordLines(), number);
    run_.banner = line.banner;
    if (std::find(totals_.banners.begin(), totals_.banners.end(), *line.banner) ==
        totals_.banners.end()) {
      totals_.banners.push_back(*line.banner);
    }
    break;
  case LineKind::Heading:
    // The pass prints it before its first record line.
    NewRunUnless(!finished && !run_.HasRecordLines(), number);
    break;
  case LineKind::Record:
  case LineKind::Malformed:
    NewRunUnless(!finished, number);
    Add(number, line.kind, line);
    break;
  case LineKind::End:
    // The run is only marked, not flushed, so an assertion line right after the end still joins
    // it. The next record line, banner or heading starts a new run.
    run_.ended = true;
    break;
  case LineKind::Disabled:
    NewRunUnless(!finished && !run_.banner && !run_.HasRecordLines(), number);
    run_.disabled = true;
    run_.disabledLine = number;
    run_.disabledText = PrintableText(line.text);
    break;
  case LineKind::DisabledEnd:
    break;
  case LineKind::Assertion:
    Add(number, line.kind, line);
    break;
  case LineKind::FailedStatus:
    // Any module prints these; inside one of our runs it is ours.
    if (run_.Empty() || run_.ended) {
      // Returning here keeps another module's line out of the run's line range and out of
      // driverText.
      return;
    }
    Add(number, line.kind, line);
    break;
  }
  totals_.driverText = true;
  // Set after the switch, because a flush in it has reset run_; this line is then the first of the
  // new run.
  if (run_.firstLine == 0) {
    run_.firstLine = number;
  }
  run_.lastDriverLine = number;
}

void LogChecker::Add(uint64_t number, LineKind kind, const LogLine& line) {
  RunEvent event{number, kind, line.record, ""};
  if (kind != LineKind::Record) {
    event.text = PrintableText(line.text);
  }
  // The 4097th event triggers this: the 4096 held ones are analysed as the run, and the new event
  // goes to CheckPastLimit, as do all that follow until the next flush. Clearing the events keeps
  // memory bounded.
  if (!pastLimit_ && run_.events.size() >= Aligner::MaxLines) {
    const RunOutcome outcome =
        AnalyseRun(run_, {forced_, number - 1, true, totals_.runs == 0}, aligner_);
    Count(outcome);
    pastLimit_ = true;
    pastLimitTable_ = outcome.table;
    run_.events.clear();
  }
  if (pastLimit_) {
    CheckPastLimit(event);
    return;
  }
  run_.events.push_back(std::move(event));
}

// Far more lines than the table has records: each further one is a record seen again, or none
// of the table's.
void LogChecker::CheckPastLimit(const RunEvent& event) {
  // Starts as malformed and is changed by the event's kind. A record line counts as unexpected
  // until a record with the same field turns up, which makes it a duplicate even if its value
  // differs.
  Finding finding{FindingKind::Malformed, event.line, {}, {}, {}, event.text};
  if (event.kind == LineKind::Assertion || event.kind == LineKind::FailedStatus) {
    finding.kind = FindingKind::Assertion;
  } else if (event.kind == LineKind::Record) {
    finding.kind = FindingKind::Unexpected;
    finding.entry = event.record.entry;
    finding.result = event.record.result;
    if (pastLimitTable_) {
      const auto records = tables::GetTable(*pastLimitTable_).records;
      for (size_t r = 0; r < records.size() && finding.kind == FindingKind::Unexpected; ++r) {
        if (tables::SameField(records[r], event.record.entry)) {
          finding.kind = FindingKind::Duplicate;
          finding.record = r + 1;
        }
      }
    }
  }
  Emit(finding);
}

void LogChecker::Flush(uint64_t spanEnd) {
  // A run past the limit was counted when it reached it, so counting it again here would double
  // its totals.
  if (!run_.Empty() && !pastLimit_) {
    Count(AnalyseRun(run_, {forced_, spanEnd, false, totals_.runs == 0}, aligner_));
  }
  if (current_) {
    // Matters for a run counted early: its summary was made before its later lines came, so the
    // last line is brought up to date. This has to happen before run_ is reset.
    current_->lastLine = std::max(current_->lastLine, run_.lastDriverLine);
  }
  EndRun();
  run_ = Run{};
  pastLimit_ = false;
  pastLimitTable_.reset();
}

void LogChecker::Finish(uint64_t lastLine) {
  Flush(lastLine);
  if (!totals_.driverText && forced_) {
    // Nothing of the driver's, yet a table was asked for: a run that stopped before record 1.
    Count(AnalyseRun(Run{}, {forced_, std::max<uint64_t>(lastLine, 1), false, true}, aligner_));
    EndRun();
  }
}

void LogChecker::EndRun() {
  if (current_) {
    sink_.RunDone(*current_);
    current_.reset();
  }
}

// Reads run_ as well as the outcome, so it must be called before run_ is reset. The run number
// goes up first, because Emit stamps findings with it.
void LogChecker::Count(const RunOutcome& outcome) {
  ++totals_.runs;
  totals_.expected += outcome.expected;
  totals_.seen += outcome.seen;
  totals_.applied += outcome.applied;
  totals_.inferredRuns += outcome.inferred ? 1 : 0;
  totals_.disabledRuns += run_.disabled ? 1 : 0;
  totals_.stoppedRuns += outcome.stoppedAtAssertion ? 1 : 0;
  if (outcome.table && std::find(totals_.tables.begin(), totals_.tables.end(), *outcome.table) ==
                           totals_.tables.end()) {
    totals_.tables.push_back(*outcome.table);
  }
  RunSummary summary;
  summary.run = totals_.runs;
  summary.firstLine = run_.firstLine;
  summary.lastLine = run_.lastDriverLine;
  summary.table = outcome.table;
  // A forced table is named as the source even if the record lines or a banner would have led to
  // the same one.
  summary.source = !outcome.table     ? RunSummary::Source::None
                   : forced_          ? RunSummary::Source::Option
                   : outcome.inferred ? RunSummary::Source::RecordLines
                                      : RunSummary::Source::Banner;
  summary.disabled = run_.disabled;
  summary.stoppedAtAssertion = outcome.stoppedAtAssertion;
  summary.expected = outcome.expected;
  summary.seen = outcome.seen;
  summary.applied = outcome.applied;
  // Set before the findings go out, so that Emit can count them in this summary too.
  current_ = summary;
  for (const Finding& finding : outcome.findings) {
    Emit(finding);
  }
}

// Takes a copy because it fills in the run number. Findings past the limit get the same number,
// since no other run is counted until the flush.
void LogChecker::Emit(Finding finding) {
  ++totals_.findings;
  ++totals_.byKind[FindingKindIndex(finding.kind)];
  finding.run = totals_.runs;
  if (current_) {
    ++current_->findings;
    ++current_->byKind[FindingKindIndex(finding.kind)];
  }
  sink_.Report(finding);
}

// A cast would not do, because the enum's order differs from the reports': WrongValue is last in
// the enum but has index 1 here.
size_t FindingKindIndex(FindingKind kind) {
  for (size_t i = 0; i < FindingKindCount; ++i) {
    if (AllFindingKinds[i] == kind) {
      return i;
    }
  }
  return 0;
}

CheckTotals CheckLog(std::istream& in, std::optional<TableId> forced, FindingSink& sink,
                     bool& readFailed) {
  LogChecker checker(forced, sink);
  LineReader reader(in);
  for (std::string_view line; reader.Next(line);) {
    checker.Line(reader.LineNumber(), line);
  }
  // After a read error the lines read so far are still checked and counted; the caller learns of
  // the error through this flag alone.
  readFailed = reader.ReadFailed();
  const LogEncoding encoding = reader.Decoder().Encoding();
  if (encoding == LogEncoding::Unreadable) {
    // Fresh totals drop whatever the checker counted, and skipping Finish means a forced table
    // does not produce a run for a log that could not be read.
    CheckTotals totals;
    totals.encoding = encoding;
    totals.unreadable = reader.Decoder().Guess();
    return totals;
  }
  checker.Finish(reader.LineNumber());
  CheckTotals totals = checker.Totals();
  // A log that ends before its encoding is settled is reported as UTF-8, which the text summary
  // does not mention.
  totals.encoding = encoding == LogEncoding::Unknown ? LogEncoding::Utf8 : encoding;
  return totals;
}

} // namespace sim::check
