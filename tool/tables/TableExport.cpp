/*
 * Writes tables as text, CSV or JSON, with records numbered from 1 within each table and the mask
 * and opcodes worked out per record. Text and CSV go to the stream table by table, while JSON is
 * first built whole so that it comes out as one object.
 */
#include "tool/tables/TableExport.h"

#include "tool/tables/TextFormat.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sim::tables {

namespace {

using Json = nlohmann::ordered_json;

void WriteText(const Table& table, std::ostream& out) {
  out << table.name << ": " << table.records.size() << " records, " << Registers(table).size()
      << " registers\n";
  out << "record  port  offset      bits     value       mask        read  write\n";
  for (size_t i = 0; i < table.records.size(); ++i) {
    const Record& r = table.records[i];
    // Formatted on its own so the whole bracket is padded as one column; the longest range, such
    // as [31:16], fills its seven characters.
    const std::string bits = Printf("[%u:%u]", r.HighBit, r.LowBit);
    out << Printf("%6zu  0x%02X  0x%08X  %-7s  0x%08X  0x%08X  0x%02X  0x%02X\n", i + 1, r.Port,
                  r.Offset, bits.c_str(), r.Value, FieldMask(r), ReadOpcode(r.Port),
                  WriteOpcode(r.Port));
  }
}

// The column order must match the header line in WriteTables. The name leads each row because rows
// of several tables follow one header.
void WriteCsv(const Table& table, std::ostream& out) {
  for (size_t i = 0; i < table.records.size(); ++i) {
    const Record& r = table.records[i];
    out << table.name
        << Printf(",%zu,0x%02X,0x%08X,%u,%u,0x%08X,0x%08X,0x%02X,0x%02X\n", i + 1, r.Port, r.Offset,
                  r.HighBit, r.LowBit, r.Value, FieldMask(r), ReadOpcode(r.Port),
                  WriteOpcode(r.Port));
  }
}

Json TableJson(const Table& table) {
  Json records = Json::array();
  for (size_t i = 0; i < table.records.size(); ++i) {
    const Record& r = table.records[i];
    records.push_back({{"record", i + 1},
                       {"port", r.Port},
                       {"offset", r.Offset},
                       {"high_bit", r.HighBit},
                       {"low_bit", r.LowBit},
                       {"value", r.Value},
                       {"mask", FieldMask(r)},
                       {"read_opcode", ReadOpcode(r.Port)},
                       {"write_opcode", WriteOpcode(r.Port)}});
  }
  return {{"table", table.name}, {"records", std::move(records)}};
}

} // namespace

// The match is exact and case-sensitive, and an unknown name gives an empty result for the caller
// to handle.
std::optional<TableFormat> ParseTableFormat(std::string_view name) {
  if (name == "text") {
    return TableFormat::Text;
  }
  if (name == "csv") {
    return TableFormat::Csv;
  }
  if (name == "json") {
    return TableFormat::Json;
  }
  return std::nullopt;
}

void WriteTables(std::span<const TableId> ids, TableFormat format, std::ostream& out) {
  if (format == TableFormat::Json) {
    Json tables = Json::array();
    for (TableId id : ids) {
      tables.push_back(TableJson(GetTable(id)));
    }
    // The inner braces are a key and value pair, which makes this an object; with no ids it holds
    // an empty array.
    out << Json{{"tables", std::move(tables)}}.dump(2) << "\n";
    return;
  }
  if (format == TableFormat::Csv) {
    // Written once, ahead of the loop, so several tables form a single CSV.
    out << "table,record,port,offset,high_bit,low_bit,value,mask,read_opcode,write_opcode\n";
  }
  for (size_t n = 0; n < ids.size(); ++n) {
    const Table& table = GetTable(ids[n]);
    if (format == TableFormat::Csv) {
      WriteCsv(table, out);
      continue;
    }
    // Puts a blank line between tables but not before the first.
    out << (n ? "\n" : "");
    WriteText(table, out);
  }
}

} // namespace sim::tables
