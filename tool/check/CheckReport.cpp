#include "tool/check/CheckReport.h"

#include "tool/tables/TextFormat.h"

#include <nlohmann/json.hpp>

namespace sim::check {

namespace {

using Json = nlohmann::ordered_json;
using tables::Printf;
using tables::TableId;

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

template <typename T> Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json TableJson(const CheckTotals& totals) {
  if (totals.tables.empty()) {
    return nullptr;
  }
  return totals.tables.size() == 1 ? Json(tables::GetTable(totals.tables[0]).name) : Json("mixed");
}

} // namespace

std::string SummaryText(const CheckTotals& totals, std::optional<TableId> forced) {
  std::string text;
  if (totals.tables.empty()) {
    text = totals.disabledRuns ? "the driver chose no table (PnpSetting disabled)"
                               : "no table: the log shows no table banner or record line";
  } else {
    text = (totals.tables.size() == 1 ? "table " : "tables ") + TableNames(totals.tables, " and ");
    if (forced) {
      text += " from --table";
    } else if (totals.banners.empty()) {
      text += " from the record lines";
    } else {
      text += " from the log";
      if (totals.inferredRuns) {
        text += " (" + Plural(totals.inferredRuns, "run", "runs") +
                " without a banner, by their record lines)";
      }
    }
    for (TableId banner : totals.banners) {
      if (forced && banner != *forced) {
        text += std::string(" (the log's banner says ") +
                std::string(tables::GetTable(banner).name) + ")";
      }
    }
    if (totals.disabledRuns) {
      text += "; PnpSetting disabled in " + Plural(totals.disabledRuns, "run", "runs");
    }
  }
  text += "; " + Plural(totals.runs, "run", "runs");
  text += Printf("; %zu records expected, %zu seen, %zu applied; ", totals.expected, totals.seen,
                 totals.applied);
  text += Plural(totals.findings, "finding", "findings");
  return text;
}

void TextReport::Report(const Finding& f) {
  out_ << logName_ << ':' << f.line << ": " << FindingKindName(f.kind) << ':';
  if (f.entry) {
    const tables::Record& e = *f.entry;
    out_ << (f.record ? " record " + std::to_string(*f.record) : std::string(" record -"))
         << Printf(" port 0x%02X offset 0x%X [%u:%u] value 0x%X", e.Port, e.Offset, e.HighBit,
                   e.LowBit, e.Value)
         << (f.result ? Printf(" result 0x%X", *f.result) : std::string(" result -"));
  }
  if (!f.text.empty()) {
    out_ << (f.entry ? ": " : " ") << f.text;
  }
  out_ << '\n';
}

void TextReport::Finish(const CheckTotals& totals, std::optional<TableId> forced) {
  out_ << logName_ << ": " << SummaryText(totals, forced) << '\n';
}

JsonReport::JsonReport(std::ostream& out, std::string logName)
    : out_(out), logName_(std::move(logName)) {
  out_ << "{\"findings\": [";
}

void JsonReport::Report(const Finding& f) {
  const std::optional<tables::Record>& e = f.entry;
  const Json finding = {
      {"kind", FindingKindName(f.kind)},
      {"line", f.line},
      {"record", OrNull(f.record)},
      {"port", e ? Json(e->Port) : Json(nullptr)},
      {"offset", e ? Json(e->Offset) : Json(nullptr)},
      {"high", e ? Json(e->HighBit) : Json(nullptr)},
      {"low", e ? Json(e->LowBit) : Json(nullptr)},
      {"value", e ? Json(e->Value) : Json(nullptr)},
      {"result", OrNull(f.result)},
      {"text", f.text.empty() ? Json(nullptr) : Json(f.text)},
  };
  out_ << (first_ ? "\n  " : ",\n  ")
       << finding.dump(-1, ' ', false, Json::error_handler_t::replace);
  first_ = false;
}

void JsonReport::Finish(const CheckTotals& totals, std::optional<TableId> forced) {
  Json tableList = Json::array();
  for (TableId id : totals.tables) {
    tableList.push_back(tables::GetTable(id).name);
  }
  const Json rest = {
      {"log", logName_},
      {"table", TableJson(totals)},
      {"tables", std::move(tableList)},
      {"table_source", totals.tables.empty() ? Json(nullptr) : Json(forced ? "option" : "log")},
      {"runs", totals.runs},
      {"records_expected", totals.expected},
      {"records_seen", totals.seen},
      {"records_applied", totals.applied},
      {"summary", SummaryText(totals, forced)},
  };
  out_ << (first_ ? "]" : "\n]");
  for (const auto& [key, value] : rest.items()) {
    out_ << ",\n"
         << Json(key).dump() << ": " << value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  out_ << "\n}\n";
}

} // namespace sim::check
