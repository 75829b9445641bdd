#include "tool/tables/TableFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <sstream>

namespace sim::tables {

namespace {

// A number as the export writes it: decimal, or hexadecimal with 0x.
std::optional<uint64_t> Number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (failed != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// One record's columns as read, before they are checked.
struct Row {
  std::string table;
  uint64_t record = 0;
  uint64_t port = 0;
  uint64_t offset = 0;
  uint64_t high = 0;
  uint64_t low = 0;
  uint64_t value = 0;
  std::optional<uint64_t> mask; // the derived columns, where the form has them
  std::optional<uint64_t> read;
  std::optional<uint64_t> write;
};

// The record a row makes, or why it makes none.
std::optional<Record> Check(const Row& row, size_t expected, std::string& error) {
  const std::string at = "record " + std::to_string(row.record);
  if (row.record != expected) {
    error = "record " + std::to_string(row.record) + " where record " + std::to_string(expected) +
            " comes";
    return std::nullopt;
  }
  if (row.port > 0xFF || row.offset > 0xFFFFFFFF) {
    error = at + ": port or offset out of range";
    return std::nullopt;
  }
  if (row.high > 31 || row.low > row.high) {
    error = at + ": bits [" + std::to_string(row.high) + ":" + std::to_string(row.low) +
            "] are not a field of a 32-bit register";
    return std::nullopt;
  }
  Record record{static_cast<uint8_t>(row.port), static_cast<uint32_t>(row.offset),
                static_cast<uint8_t>(row.high), static_cast<uint8_t>(row.low), 0};
  const uint64_t width = row.high - row.low + 1;
  if (row.value > (uint64_t{1} << width) - 1) {
    error = at + ": value " + std::to_string(row.value) + " does not fit its " +
            std::to_string(width) + "-bit field";
    return std::nullopt;
  }
  record.Value = static_cast<uint32_t>(row.value);
  if ((row.mask && *row.mask != FieldMask(record)) ||
      (row.read && *row.read != ReadOpcode(record.Port)) ||
      (row.write && *row.write != WriteOpcode(record.Port))) {
    error = at + ": its mask or opcodes are not those of its port and bits (an edited record? "
                 "they follow from the record)";
    return std::nullopt;
  }
  return record;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) {
    fields.push_back(field);
  }
  return fields;
}

bool RowsFromJson(std::string_view text, std::vector<Row>& rows, std::string& error) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.contains("tables") || !document["tables"].is_array()) {
    error = "not the JSON `table --json` writes (an object with its \"tables\")";
    return false;
  }
  for (const nlohmann::json& table : document["tables"]) {
    if (!table.contains("table") || !table["table"].is_string() || !table.contains("records") ||
        !table["records"].is_array()) {
      error = "a table without its \"table\" name or \"records\"";
      return false;
    }
    for (const nlohmann::json& r : table["records"]) {
      Row row;
      row.table = table["table"].get<std::string>();
      for (const auto& [name, field] : {std::pair{"record", &row.record},
                                        {"port", &row.port},
                                        {"offset", &row.offset},
                                        {"high_bit", &row.high},
                                        {"low_bit", &row.low},
                                        {"value", &row.value}}) {
        if (!r.contains(name) || !r[name].is_number_unsigned()) {
          error = "a record without a whole number \"" + std::string(name) + "\"";
          return false;
        }
        *field = r[name].get<uint64_t>();
      }
      for (const auto& [name, field] : {std::pair{"mask", &row.mask},
                                        {"read_opcode", &row.read},
                                        {"write_opcode", &row.write}}) {
        if (r.contains(name) && r[name].is_number_unsigned()) {
          *field = r[name].get<uint64_t>();
        }
      }
      rows.push_back(row);
    }
  }
  return true;
}

// CSV: a head line, then NAME,record,port,offset,high,low,value,mask,read,write.
// Text: "NAME: N records, M registers", a head line, then the records in columns.
bool RowsFromLines(std::string_view text, std::vector<Row>& rows, std::string& error) {
  std::stringstream in{std::string(text)};
  std::string line;
  size_t number = 0;
  std::string table;
  const bool csv = text.rfind("table,record,", 0) == 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line.rfind("record ", 0) == 0 || (csv && number == 1)) {
      continue;
    }
    std::vector<std::string> f;
    Row row;
    if (csv) {
      f = Fields(line, ',');
      if (f.size() != 10) {
        error = "line " + std::to_string(number) + ": " + std::to_string(f.size()) +
                " fields, a record has 10";
        return false;
      }
      row.table = f[0];
      f.erase(f.begin());
    } else {
      if (const size_t colon = line.find(": "); colon != std::string::npos && line[0] != ' ') {
        table = line.substr(0, colon);
        continue;
      }
      std::stringstream words(line);
      for (std::string word; words >> word;) {
        f.push_back(word);
      }
      // "[h:l]" is one column of the text form, two of the others.
      if (f.size() != 8 || f[3].size() < 5 || f[3].front() != '[' || f[3].back() != ']') {
        error = "line " + std::to_string(number) + ": not a record of the text form";
        return false;
      }
      const std::string bits = f[3].substr(1, f[3].size() - 2);
      const size_t colon = bits.find(':');
      f[3] = bits.substr(0, colon);
      f.insert(f.begin() + 4, colon == std::string::npos ? "" : bits.substr(colon + 1));
      row.table = table;
    }
    std::optional<uint64_t> v[9];
    for (size_t i = 0; i < 9; ++i) {
      v[i] = Number(f[i]);
      if (!v[i]) {
        error = "line " + std::to_string(number) + ": '" + f[i] + "' is not a number";
        return false;
      }
    }
    row.record = *v[0], row.port = *v[1], row.offset = *v[2], row.high = *v[3], row.low = *v[4];
    row.value = *v[5], row.mask = v[6], row.read = v[7], row.write = v[8];
    rows.push_back(row);
  }
  return true;
}

} // namespace

Table TableFile::View() const {
  return Table{TableId::A0A1, name, {}, {}, records};
}

std::optional<TableFile> ParseTableFile(std::string_view text, const std::string& source,
                                        std::string& error) {
  std::vector<Row> rows;
  const size_t first = text.find_first_not_of(" \t\r\n");
  const bool json = first != std::string_view::npos && text[first] == '{';
  if (!(json ? RowsFromJson(text, rows, error) : RowsFromLines(text, rows, error))) {
    error = source + ": " + error;
    return std::nullopt;
  }
  if (rows.empty()) {
    error = source + ": no record of a table";
    return std::nullopt;
  }
  TableFile file;
  for (const Row& row : rows) {
    if (row.table != rows.front().table) {
      error = source + ": holds the tables " + rows.front().table + " and " + row.table +
              "; give a file of one (korrin-sim table " + row.table + " -o FILE)";
      return std::nullopt;
    }
    const std::optional<Record> record = Check(row, file.records.size() + 1, error);
    if (!record) {
      error = source + ": " + error;
      return std::nullopt;
    }
    file.records.push_back(*record);
  }
  file.name = rows.front().table + " (" + source + ")";
  return file;
}

} // namespace sim::tables
