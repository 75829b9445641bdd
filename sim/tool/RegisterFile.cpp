/*
 * Converts between register file text and register values. ParseRegisters cuts each line at `#`,
 * splits the rest on whitespace and range-checks three numbers, giving up on the whole text at the
 * first bad line. FormatRegisters writes lines in the same layout, so a dump can be read back in.
 */
#include "RegisterFile.h"

#include "Numbers.h"

#include <cstdio>
#include <sstream>

namespace sim::tool {

namespace {

constexpr uint64_t PortMax = 0xFF;
constexpr uint64_t DwordMax = 0xFFFFFFFF;

std::string StripComment(const std::string& line) {
  const size_t hash = line.find('#');
  return hash == std::string::npos ? line : line.substr(0, hash);
}

} // namespace

std::optional<std::vector<RegisterValue>>
ParseRegisters(const std::string& text, const std::string& name, std::string& error) {
  std::vector<RegisterValue> records;
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in a message matches an editor's.
  for (unsigned number = 1; std::getline(lines, line); ++number) {
    std::istringstream words(StripComment(line));
    std::vector<std::string> fields;
    for (std::string word; words >> word;) {
      fields.push_back(word);
    }
    if (fields.empty()) {
      continue;
    }
    const std::string where = name + ":" + std::to_string(number) + ": ";
    // The comment is already gone: `0x03 0x11 # 0x1` has two fields and fails here.
    if (fields.size() != 3) {
      error = where + "expected PORT OFFSET VALUE, found " + std::to_string(fields.size()) +
              " field(s)";
      return std::nullopt;
    }
    const auto port = ParseNumber(fields[0], PortMax);
    const auto offset = ParseNumber(fields[1], DwordMax);
    const auto value = ParseNumber(fields[2], DwordMax);
    if (!port || !offset || !value) {
      // With several bad fields, the leftmost is reported.
      const char* field = !port ? "port" : !offset ? "offset" : "value";
      const std::string& bad = !port ? fields[0] : !offset ? fields[1] : fields[2];
      error = where + "bad " + field + " '" + bad + "'";
      return std::nullopt;
    }
    records.push_back({static_cast<uint8_t>(*port), static_cast<uint32_t>(*offset),
                       static_cast<uint32_t>(*value)});
  }
  return records;
}

std::string FormatRegisters(const std::map<SidebandKey, uint32_t>& registers) {
  std::string text;
  for (const auto& [key, value] : registers) {
    // A line takes 27 characters and the terminator, so 40 is enough.
    char line[40];
    std::snprintf(line, sizeof line, "0x%02X 0x%08X 0x%08X\n", key.port, key.offset, value);
    text += line;
  }
  return text;
}

} // namespace sim::tool
