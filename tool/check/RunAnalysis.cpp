#include "tool/check/RunAnalysis.h"

#include "tool/tables/TextFormat.h"

#include <algorithm>

namespace sim::check {

namespace {

using tables::GetTable;
using tables::TableId;

constexpr size_t NoEvent = SIZE_MAX;

Finding LineFinding(FindingKind kind, const RunEvent& event, std::optional<size_t> record) {
  return {kind,
          event.line,
          record ? std::optional<size_t>(*record + 1) : std::nullopt,
          event.record.entry,
          event.record.result,
          ""};
}

Finding RecordFinding(FindingKind kind, uint64_t line, size_t record, const tables::Record& entry,
                      std::string text = "") {
  return {kind, line, record + 1, entry, std::nullopt, std::move(text)};
}

Finding TextFinding(FindingKind kind, uint64_t line, std::string text) {
  return {kind, line, std::nullopt, std::nullopt, std::nullopt, std::move(text)};
}

std::vector<tables::Record> RecordLines(const Run& run) {
  std::vector<tables::Record> lines;
  for (const RunEvent& event : run.events) {
    if (event.kind == LineKind::Record) {
      lines.push_back(event.record.entry);
    }
  }
  return lines;
}

// How well a table explains a run's record lines: the lines it aligns, then, for a run whose
// end message is in the log, how few of its records come after the last line aligned.
struct Fit {
  size_t aligned = 0;
  size_t after = 0;
  bool operator>(const Fit& other) const {
    return aligned != other.aligned ? aligned > other.aligned : after < other.after;
  }
};

Fit FitOf(TableId id, const std::vector<tables::Record>& lines, bool ended, Aligner& aligner) {
  const auto records = GetTable(id).records;
  const std::vector<size_t> aligned = aligner.Align(records, lines, tables::SameRecord);
  Fit fit;
  size_t last = 0;
  for (const size_t record : aligned) {
    if (record != NotAligned) {
      ++fit.aligned;
      last = std::max(last, record + 1);
    }
  }
  fit.after = ended ? records.size() - last : 0;
  return fit;
}

// With no banner, the table whose records the lines follow best (a run cut at its start that
// still ends is told by where it ends); on a tie Bx, the table of every stepping but the first
// two.
TableId InferTable(const std::vector<tables::Record>& lines, bool ended, Aligner& aligner) {
  return FitOf(TableId::A0A1, lines, ended, aligner) > FitOf(TableId::Bx, lines, ended, aligner)
             ? TableId::A0A1
             : TableId::Bx;
}

class RunChecker {
public:
  RunChecker(const Run& run, const RunContext& context, TableId table, RunOutcome& out, size_t stop)
      : run_(run), context_(context), stop_(stop), records_(GetTable(table).records), out_(out),
        recordEvent_(records_.size(), NoEvent), alignedLine_(records_.size(), 0),
        claimed_(records_.size(), false), eventAligned_(run.events.size(), NotAligned) {}

  void Check(Aligner& aligner) {
    AlignRecordLines(aligner);
    ExplainLeftoverLines();
    CheckResults();
    AttributeMalformedLines();
    const size_t head = ReportCutStart();
    ReportMissing(head, ReportTruncation());
  }

private:
  void AlignRecordLines(Aligner& aligner) {
    const std::vector<size_t> aligned = aligner.Align(records_, RecordLines(run_));
    size_t k = 0;
    for (size_t index = 0; index < run_.events.size(); ++index) {
      if (run_.events[index].kind != LineKind::Record) {
        continue;
      }
      const size_t record = aligned[k++];
      if (record == NotAligned) {
        leftovers_.push_back(index);
        continue;
      }
      eventAligned_[index] = record;
      recordEvent_[record] = index;
      alignedLine_[record] = run_.events[index].line;
      claimed_[record] = true;
    }
  }

  // A line the alignment left over shows a record not yet seen (out of order), one already
  // seen (duplicate), or none of the table's (unexpected).
  void ExplainLeftoverLines() {
    for (size_t index : leftovers_) {
      const RunEvent& event = run_.events[index];
      std::optional<size_t> unclaimed;
      std::optional<size_t> seenBefore;
      std::optional<size_t> any;
      for (size_t r = 0; r < records_.size(); ++r) {
        if (!tables::SameField(records_[r], event.record.entry)) {
          continue;
        }
        any = any.value_or(r);
        if (!claimed_[r] && !unclaimed) {
          unclaimed = r;
        } else if (claimed_[r] && run_.events[recordEvent_[r]].line < event.line) {
          seenBefore = r;
        }
      }
      if (unclaimed) {
        claimed_[*unclaimed] = true;
        recordEvent_[*unclaimed] = index;
        out_.findings.push_back(LineFinding(FindingKind::OutOfOrder, event, unclaimed));
      } else if (any) {
        out_.findings.push_back(
            LineFinding(FindingKind::Duplicate, event, seenBefore.value_or(*any)));
      } else {
        out_.findings.push_back(LineFinding(FindingKind::Unexpected, event, std::nullopt));
      }
    }
  }

  void CheckResults() {
    for (size_t r = 0; r < records_.size(); ++r) {
      if (recordEvent_[r] == NoEvent) {
        continue;
      }
      ++out_.seen;
      const RunEvent& event = run_.events[recordEvent_[r]];
      if (event.record.entry.Value != records_[r].Value) {
        // Another table's or another build's value: whether it took says nothing of this one.
        Finding finding = RecordFinding(FindingKind::WrongValue, event.line, r, records_[r]);
        finding.result = event.record.result;
        finding.text = tables::Printf("the line shows value 0x%X", event.record.entry.Value);
        out_.findings.push_back(finding);
        continue;
      }
      if (event.record.result == records_[r].Value) {
        ++out_.applied;
        continue;
      }
      Finding finding = RecordFinding(FindingKind::Mismatch, event.line, r, records_[r]);
      finding.result = event.record.result;
      out_.findings.push_back(finding);
    }
  }

  // A line that does not parse, standing where records are missing, is taken as the first of
  // them: a line cut short is one finding, not two.
  void AttributeMalformedLines() {
    std::vector<size_t> nextAligned(run_.events.size(), records_.size());
    size_t next = records_.size();
    for (size_t index = run_.events.size(); index-- > 0;) {
      nextAligned[index] = next;
      const std::optional<size_t> record = AlignedRecord(index);
      next = record.value_or(next);
    }
    size_t lowest = 0;
    for (size_t index = 0; index < run_.events.size(); ++index) {
      const RunEvent& event = run_.events[index];
      if (const std::optional<size_t> record = AlignedRecord(index)) {
        lowest = *record + 1;
      }
      if (event.kind != LineKind::Malformed) {
        continue;
      }
      size_t r = lowest;
      while (r < nextAligned[index] && claimed_[r]) {
        ++r;
      }
      if (r >= nextAligned[index]) {
        out_.findings.push_back(TextFinding(FindingKind::Malformed, event.line, event.text));
        continue;
      }
      claimed_[r] = true;
      lowest = r + 1;
      out_.findings.push_back(
          RecordFinding(FindingKind::Malformed, event.line, r, records_[r], event.text));
    }
  }

  // The record the alignment gave this event, if any.
  std::optional<size_t> AlignedRecord(size_t index) const {
    const size_t record = eventAligned_[index];
    return record == NotAligned ? std::nullopt : std::optional<size_t>(record);
  }

  // Without its end message, a run whose last records have no line stopped there: one finding
  // for the first of them, none for each. Returns the records that count as missing.
  size_t ReportTruncation() {
    size_t tail = 0;
    for (size_t r = 0; r < records_.size(); ++r) {
      tail = claimed_[r] ? r + 1 : tail;
    }
    if (run_.ended || context_.goesOn || tail >= records_.size()) {
      return records_.size();
    }
    if (stop_ != NoEvent) {
      // Stopped by its assertion, not cut: the assertion's finding says where.
      Finding& stop = out_.findings[stop_];
      stop.record = tail + 1;
      stop.entry = records_[tail];
      stop.text += "; the run stops here: no line for this record or any after it";
      return tail;
    }
    out_.findings.push_back(RecordFinding(FindingKind::Truncated, context_.spanEnd, tail,
                                          records_[tail],
                                          "no line for this record or any after it"));
    return tail;
  }

  // The log's first run without its start message, whose first records have no line: the
  // capture began after them, one finding for the last of them. Returns the first record that
  // counts as missing.
  size_t ReportCutStart() {
    size_t head = 0;
    while (head < records_.size() && !claimed_[head]) {
      ++head;
    }
    if (!context_.first || run_.started || head == 0 || head >= records_.size()) {
      return 0;
    }
    out_.findings.push_back(RecordFinding(FindingKind::CutStart, run_.firstLine, head - 1,
                                          records_[head - 1],
                                          "no line for this record or any before it"));
    return head;
  }

  void ReportMissing(size_t head, size_t limit) {
    uint64_t nextLine = run_.lastDriverLine;
    for (size_t r = records_.size(); r-- > 0;) {
      if (!claimed_[r] && r >= head && r < limit) {
        out_.findings.push_back(RecordFinding(FindingKind::Missing, nextLine, r, records_[r]));
      }
      nextLine = alignedLine_[r] ? alignedLine_[r] : nextLine;
    }
  }

  const Run& run_;
  const RunContext& context_;
  size_t stop_; // the finding of the assertion the run stops at, or NoEvent
  std::span<const tables::Record> records_;
  RunOutcome& out_;
  std::vector<size_t> recordEvent_;   // the event showing each record
  std::vector<uint64_t> alignedLine_; // the line the alignment gave each record, 0 for none
  std::vector<bool> claimed_;         // a line (of any kind) stands for the record
  std::vector<size_t> eventAligned_;  // the record the alignment gave each event
  std::vector<size_t> leftovers_;
};

} // namespace

bool Run::HasRecordLines() const {
  return std::any_of(events.begin(), events.end(), [](const RunEvent& event) {
    return event.kind == LineKind::Record || event.kind == LineKind::Malformed;
  });
}

RunOutcome AnalyseRun(const Run& run, const RunContext& context, Aligner& aligner) {
  RunOutcome out;
  // A failed status and the assertion on it are one event: the assertion's finding tells both.
  std::string failedStatus;
  uint64_t failedLine = 0;
  for (const RunEvent& event : run.events) {
    if (event.kind == LineKind::FailedStatus) {
      if (!failedStatus.empty()) {
        out.findings.push_back(TextFinding(FindingKind::Assertion, failedLine, failedStatus));
      }
      failedStatus = event.text;
      failedLine = event.line;
      continue;
    }
    if (!failedStatus.empty()) {
      if (event.kind == LineKind::Assertion) {
        out.findings.push_back(TextFinding(FindingKind::Assertion, event.line,
                                           event.text + " (" + failedStatus + ")"));
        failedStatus.clear();
        continue;
      }
      out.findings.push_back(TextFinding(FindingKind::Assertion, failedLine, failedStatus));
      failedStatus.clear();
    }
    if (event.kind == LineKind::Assertion) {
      out.findings.push_back(TextFinding(FindingKind::Assertion, event.line, event.text));
    }
  }
  if (!failedStatus.empty()) {
    out.findings.push_back(TextFinding(FindingKind::Assertion, failedLine, failedStatus));
  }
  // The driver's assertion stops the boot at its breakpoint: a run whose last line it is did
  // not lose its tail to the capture.
  size_t stop = NoEvent;
  if (!run.ended && !context.goesOn && !run.events.empty() &&
      run.events.back().kind == LineKind::Assertion &&
      run.lastDriverLine == run.events.back().line) {
    out.stoppedAtAssertion = true;
    stop = out.findings.size() - 1;
  }
  const std::vector<tables::Record> lines = RecordLines(run);
  if (run.disabled) {
    if (context.forced) {
      out.table = context.forced;
      out.expected = GetTable(*context.forced).records.size();
      out.findings.push_back(
          TextFinding(FindingKind::Disabled, run.disabledLine, run.disabledText));
    }
  } else if (context.forced || run.banner || !lines.empty()) {
    out.table = context.forced ? context.forced : run.banner;
    if (!out.table) {
      out.table = InferTable(lines, run.ended, aligner);
      out.inferred = true;
    }
    out.expected = GetTable(*out.table).records.size();
    RunChecker(run, context, *out.table, out, stop).Check(aligner);
  } else {
    for (const RunEvent& event : run.events) {
      if (event.kind == LineKind::Malformed) {
        out.findings.push_back(TextFinding(FindingKind::Malformed, event.line, event.text));
      }
    }
    if (stop != NoEvent) {
      out.findings[stop].text += "; the run stops here, before the driver chose a table";
    } else if (run.started && !run.ended && !context.goesOn) {
      out.findings.push_back(TextFinding(FindingKind::Truncated, context.spanEnd,
                                         "the log ends before the driver chose a table"));
    }
  }
  std::stable_sort(
      out.findings.begin(), out.findings.end(), [](const Finding& a, const Finding& b) {
        return a.line != b.line ? a.line < b.line
                                : a.record.value_or(SIZE_MAX) < b.record.value_or(SIZE_MAX);
      });
  return out;
}

} // namespace sim::check
