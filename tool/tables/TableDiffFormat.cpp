// The two renderings of a table diff: one line per difference, or one JSON object.
#include "tool/tables/TableDiff.h"
#include "tool/tables/TextFormat.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sim::tables {

namespace {

using Json = nlohmann::ordered_json;

// These strings become the `kind` field of the JSON output, so changing one changes what its
// readers see.
const char* KindName(DiffKind kind) {
  switch (kind) {
  case DiffKind::ValueDiffers:
    return "value";
  case DiffKind::OnlyLeft:
    return "only-left";
  case DiffKind::OnlyRight:
    return "only-right";
  }
  return "";
}

// Gives null for both the number and the value of a missing record. An only-right entry has
// leftValue 0, and printing that would look like a record that writes 0.
Json OrNull(const std::optional<size_t>& record, uint32_t value, bool wantValue) {
  if (!record) {
    return nullptr;
  }
  return wantValue ? Json(value) : Json(*record);
}

} // namespace

void WriteDiffText(const TableDiff& diff, std::ostream& out) {
  const Table& left = diff.left;
  const Table& right = diff.right;
  out << left.name << " (" << left.records.size() << " records) against " << right.name << " ("
      << right.records.size() << " records):\n";
  size_t differ = 0;
  size_t onlyLeft = 0;
  size_t onlyRight = 0;
  for (const DiffEntry& e : diff.entries) {
    out << Printf("port 0x%02X offset 0x%08X [%u:%u]", e.port, e.offset, e.high, e.low);
    if (e.kind == DiffKind::ValueDiffers) {
      ++differ;
      out << Printf(": value 0x%X in %.*s (record %zu), 0x%X in %.*s (record %zu)\n", e.leftValue,
                    int(left.name.size()), left.name.data(), *e.leftRecord, e.rightValue,
                    int(right.name.size()), right.name.data(), *e.rightRecord);
      continue;
    }
    const bool isLeft = e.kind == DiffKind::OnlyLeft;
    (isLeft ? onlyLeft : onlyRight)++;
    const Table& in = isLeft ? left : right;
    const Table& other = isLeft ? right : left;
    out << Printf(" = 0x%X: only in %.*s (record %zu)", isLeft ? e.leftValue : e.rightValue,
                  int(in.name.size()), in.name.data(), isLeft ? *e.leftRecord : *e.rightRecord);
    if (e.registerOnly) {
      out << ", register not in " << other.name;
    }
    out << "\n";
  }
  out << differ << " field(s) differ in value, " << onlyLeft << " record(s) only in " << left.name
      << ", " << onlyRight << " only in " << right.name << "\n";
}

void WriteDiffJson(const TableDiff& diff, std::ostream& out) {
  const Table& left = diff.left;
  const Table& right = diff.right;
  Json entries = Json::array();
  for (const DiffEntry& e : diff.entries) {
    entries.push_back({{"kind", KindName(e.kind)},
                       {"port", e.port},
                       {"offset", e.offset},
                       {"high_bit", e.high},
                       {"low_bit", e.low},
                       {"left_record", OrNull(e.leftRecord, e.leftValue, false)},
                       {"left_value", OrNull(e.leftRecord, e.leftValue, true)},
                       {"right_record", OrNull(e.rightRecord, e.rightValue, false)},
                       {"right_value", OrNull(e.rightRecord, e.rightValue, true)},
                       {"register_only", e.registerOnly}});
  }
  const Json object = {{"left", left.name},
                       {"right", right.name},
                       {"left_records", left.records.size()},
                       {"right_records", right.records.size()},
                       {"differences", std::move(entries)}};
  out << object.dump(2) << "\n";
}

} // namespace sim::tables
