/*
 * Turns findings, run summaries and totals into text lines or into one JSON object. The helpers at
 * the top format names, counts and nulls; SummaryText builds the closing sentence that both
 * reports share. Both reports expect the same order of calls: a run's findings, then its RunDone,
 * and one Finish at the end. The text report holds back run 1's line until a second run shows up,
 * while the JSON report streams findings and keeps run summaries in memory until Finish.
 */
#include "tool/check/CheckReport.h"

#include "tool/tables/TextFormat.h"

namespace sim::check {

namespace {

using Json = nlohmann::ordered_json;
using tables::Printf;
using tables::TableId;

// The separator goes before each name but the first, so one table gives just its name and an empty
// list gives an empty string.
std::string TableNames(const std::vector<TableId>& ids, const char* separator) {
  std::string names;
  for (TableId id : ids) {
    names += (names.empty() ? "" : separator);
    names += tables::GetTable(id).name;
  }
  return names;
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// An empty optional becomes JSON null, so the key stays in the object whether or not there is a
// value.
template <typename T> Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Null for no table, the name for a single one, and "mixed" for several; Finish writes the full
// list beside it under "tables".
Json TableJson(const CheckTotals& totals) {
  if (totals.tables.empty()) {
    return nullptr;
  }
  return totals.tables.size() == 1 ? Json(tables::GetTable(totals.tables[0]).name) : Json("mixed");
}

// "3 findings (1 mismatch, 1 missing, 1 malformed)".
std::string FindingsText(size_t findings, const size_t (&byKind)[FindingKindCount]) {
  std::string text = Plural(findings, "finding", "findings");
  std::string kinds;
  // byKind is counted in AllFindingKinds' order, so one index gives both the count and the name.
  // Kinds with a zero count are left out, and if all are zero the brackets go too.
  for (size_t i = 0; i < FindingKindCount; ++i) {
    if (byKind[i] != 0) {
      kinds += (kinds.empty() ? "" : ", ") + std::to_string(byKind[i]) + " " +
               FindingKindName(AllFindingKinds[i]);
    }
  }
  return kinds.empty() ? text : text + " (" + kinds + ")";
}

// Starts as an object so that no findings gives {} and not null. An absent key means a count of
// zero.
Json KindsJson(const size_t (&byKind)[FindingKindCount]) {
  Json kinds = Json::object();
  for (size_t i = 0; i < FindingKindCount; ++i) {
    if (byKind[i] != 0) {
      kinds[FindingKindName(AllFindingKinds[i])] = byKind[i];
    }
  }
  return kinds;
}

// None gives a null pointer, which the caller must test for before making a Json string of it.
const char* SourceName(RunSummary::Source source) {
  switch (source) {
  case RunSummary::Source::Banner:
    return "banner";
  case RunSummary::Source::RecordLines:
    return "record_lines";
  case RunSummary::Source::DumpValues:
    return "dump_values";
  case RunSummary::Source::Option:
    return "option";
  case RunSummary::Source::None:
    break;
  }
  return nullptr;
}

// Writes on one line. Bytes that are not valid UTF-8, as a log's name may hold, are replaced; the
// library's default would throw, leaving the streamed object half written.
std::string Dumped(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string SummaryText(const CheckTotals& totals, std::optional<TableId> forced) {
  if (totals.encoding == LogEncoding::Unreadable) {
    return "not text in an encoding check reads (it looks like " + totals.unreadable + ")";
  }
  std::string text;
  if (totals.tables.empty()) {
    // The first reason that holds wins: with one disabled run and one stopped run, only the
    // disabled one is named.
    text = totals.disabledRuns ? "the driver chose no table (PnpSetting disabled)"
           : totals.stoppedRuns
               ? "no table: the driver stopped at its assertion before choosing one"
           : totals.dump ? "no table: the dump holds no register of either table"
                         : "no table: the log shows no table banner or record line";
  } else {
    text = (totals.tables.size() == 1 ? "table " : "tables ") + TableNames(totals.tables, " and ");
    // The option outranks what the log shows, and the dump is tested before the banners so that a
    // dump is never described as a log.
    if (forced) {
      text += " from --table";
    } else if (totals.dump) {
      text += " by the dump's values";
    } else if (totals.banners.empty()) {
      text += " from the record lines";
    } else {
      text += " from the log";
      // With a banner in one run and none in another, this adds for example " (1 run without a
      // banner, by their record lines)".
      if (totals.inferredRuns) {
        text += " (" + Plural(totals.inferredRuns, "run", "runs") +
                " without a banner, by their record lines)";
      }
    }
    // Each banner that disagrees with the forced table gets its own remark; without a forced table
    // there is nothing to disagree with.
    for (TableId banner : totals.banners) {
      if (forced && banner != *forced) {
        text += std::string(" (the log's banner says ") +
                std::string(tables::GetTable(banner).name) + ")";
      }
    }
    // Reached only when some run did use a table; a log where none did has already named the
    // disabled setting above.
    if (totals.disabledRuns) {
      text += "; PnpSetting disabled in " + Plural(totals.disabledRuns, "run", "runs");
    }
  }
  text += "; " + Plural(totals.runs, "run", "runs");
  text += Printf("; %zu records expected, %zu seen, %zu applied; ", totals.expected, totals.seen,
                 totals.applied);
  text += FindingsText(totals.findings, totals.byKind);
  if (totals.encoding != LogEncoding::Utf8) {
    text += std::string("; read as ") + LogEncodingName(totals.encoding);
  }
  return text;
}

std::string RunSummaryText(const RunSummary& run) {
  std::string text = "run " + std::to_string(run.run) +
                     Printf(", lines %llu-%llu: ", static_cast<unsigned long long>(run.firstLine),
                            static_cast<unsigned long long>(run.lastLine));
  // The same precedence as in SummaryText: a disabled run is reported as such even if it also
  // stopped at the assertion.
  if (!run.table) {
    text += run.disabled             ? "the driver chose no table (PnpSetting disabled)"
            : run.stoppedAtAssertion ? "no table: the driver stopped before choosing one"
                                     : "no table";
  } else {
    text += "table " + std::string(tables::GetTable(*run.table).name);
    switch (run.source) {
    case RunSummary::Source::Banner:
      text += " from its banner";
      break;
    case RunSummary::Source::RecordLines:
      text += " by its record lines";
      break;
    case RunSummary::Source::DumpValues:
      text += " by the dump's values";
      break;
    case RunSummary::Source::Option:
      text += " from --table";
      break;
    case RunSummary::Source::None:
      break;
    }
  }
  text += Printf("; %zu records expected, %zu seen, %zu applied; ", run.expected, run.seen,
                 run.applied);
  text += FindingsText(run.findings, run.byKind);
  if (run.stoppedAtAssertion) {
    text += "; stopped at the driver's assertion";
  }
  return text;
}

// Clearing the text after writing it means the line appears once, however many callers ask for it.
void TextReport::FlushPending() {
  if (!pending_.empty()) {
    out_ << pending_;
    pending_.clear();
  }
}

void TextReport::Report(const Finding& f) {
  // A finding of run 2 or later proves that there are several runs, so run 1's held line has to go
  // out before it to keep the log's order.
  if (f.run > 1) {
    FlushPending();
  }
  out_ << logName_ << ':' << f.line << ": " << FindingKindName(f.kind) << ": run " << f.run;
  if (f.entry) {
    const tables::Record& e = *f.entry;
    // An entry can come without a record number, as for a line that no record of the table has. A
    // dash then stands in for the missing part.
    out_ << (f.record ? " record " + std::to_string(*f.record) : std::string(" record -"))
         << Printf(" port 0x%02X offset 0x%08X [%u:%u] value 0x%X", e.Port, e.Offset, e.HighBit,
                   e.LowBit, e.Value)
         << (f.result ? Printf(" result 0x%X", *f.result) : std::string(" result -"));
  }
  if (!f.text.empty()) {
    out_ << ": " << f.text;
  }
  out_ << '\n';
}

void TextReport::RunDone(const RunSummary& run) {
  const std::string line = logName_ + ": " + RunSummaryText(run) + "\n";
  // Run 1's findings are already written by now. If no second run follows, this line is never
  // written, because Finish flushes only for several runs.
  if (run.run == 1) {
    pending_ = line;
    return;
  }
  FlushPending();
  out_ << line;
}

void TextReport::Finish(const CheckTotals& totals, std::optional<TableId> forced) {
  if (totals.encoding == LogEncoding::Unreadable) {
    return; // nothing was read: the error says why
  }
  if (totals.runs > 1) {
    FlushPending();
  }
  out_ << logName_ << ": " << SummaryText(totals, forced) << '\n';
}

JsonReport::JsonReport(std::ostream& out, std::string logName)
    : out_(out), logName_(std::move(logName)) {
  // Opens the object and its first array. Finish closes both, so the output is valid JSON only
  // after that call.
  out_ << "{\"findings\": [";
}

void JsonReport::Report(const Finding& f) {
  // The five record fields come from this one optional, so they are either all set or all null.
  const std::optional<tables::Record>& e = f.entry;
  const Json finding = {
      {"kind", FindingKindName(f.kind)},
      {"run", f.run},
      {"line", f.line},
      {"record", OrNull(f.record)},
      {"port", e ? Json(e->Port) : Json(nullptr)},
      {"offset", e ? Json(e->Offset) : Json(nullptr)},
      {"high_bit", e ? Json(e->HighBit) : Json(nullptr)},
      {"low_bit", e ? Json(e->LowBit) : Json(nullptr)},
      {"value", e ? Json(e->Value) : Json(nullptr)},
      {"result", OrNull(f.result)},
      {"text", f.text.empty() ? Json(nullptr) : Json(f.text)},
  };
  // The comma goes before each finding but the first, so none is left trailing when Finish closes
  // the array.
  out_ << (first_ ? "\n  " : ",\n  ") << Dumped(finding);
  first_ = false;
}

void JsonReport::RunDone(const RunSummary& run) {
  // Bounds the memory the summaries take: with 10001 runs the last one only raises runsOmitted_,
  // while the totals passed to Finish still include it.
  if (runs_.size() >= MaxListedRuns) {
    ++runsOmitted_;
    return;
  }
  const char* source = SourceName(run.source);
  runs_.push_back({
      {"run", run.run},
      {"first_line", run.firstLine},
      {"last_line", run.lastLine},
      {"table", run.table ? Json(tables::GetTable(*run.table).name) : Json(nullptr)},
      {"table_source", source ? Json(source) : Json(nullptr)},
      {"disabled", run.disabled},
      {"stopped_at_assertion", run.stoppedAtAssertion},
      {"records_expected", run.expected},
      {"records_seen", run.seen},
      {"records_applied", run.applied},
      {"findings", run.findings},
      {"findings_by_kind", KindsJson(run.byKind)},
  });
}

// To be called once, after the last RunDone: it moves runs_ away and closes the object.
void JsonReport::Finish(const CheckTotals& totals, std::optional<TableId> forced) {
  Json tableList = Json::array();
  for (TableId id : totals.tables) {
    tableList.push_back(tables::GetTable(id).name);
  }
  // The source given here is coarser than in the run summaries: banners and record lines both
  // become "log".
  Json rest = {
      {"log", logName_},
      {"encoding", LogEncodingName(totals.encoding)},
      {"table", TableJson(totals)},
      {"tables", std::move(tableList)},
      {"table_source", totals.tables.empty() ? Json(nullptr)
                       : forced              ? Json("option")
                       : totals.dump         ? Json("dump_values")
                                             : Json("log")},
      {"runs", totals.runs},
      {"records_expected", totals.expected},
      {"records_seen", totals.seen},
      {"records_applied", totals.applied},
      {"findings_by_kind", KindsJson(totals.byKind)},
      {"run_summaries", std::move(runs_)},
  };
  if (runsOmitted_ != 0) {
    rest["run_summaries_omitted"] = runsOmitted_;
  }
  rest["summary"] = SummaryText(totals, forced);
  // If first_ is still true no finding was written, and the array closes as [].
  out_ << (first_ ? "]" : "\n]");
  // The members are written one by one because the object they belong to is already open in the
  // stream. Each starts with a comma, since "findings" comes before them.
  for (const auto& [key, value] : rest.items()) {
    out_ << ",\n" << Json(key).dump() << ": " << Dumped(value);
  }
  out_ << "\n}\n";
}

} // namespace sim::check
