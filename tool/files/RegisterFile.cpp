/*
 * Reads board registers from text, one `PORT OFFSET VALUE` per line, and writes them back in that
 * form. ReadRegisterFiles loads each file, has ParseRegisters turn it into records that remember
 * their file and line, joins them in the order given, and lets CheckDistinctRegisters refuse a
 * register set twice. The first error ends the work with a message and no records.
 */
#include "tool/files/RegisterFile.h"

#include "tool/files/InputFile.h"
#include "tool/files/Numbers.h"

#include <algorithm>
#include <cstdio>

namespace sim::files {

namespace {

constexpr uint64_t PortMax = 0xFF;
constexpr uint64_t DwordMax = 0xFFFFFFFF;
constexpr size_t FieldsPerLine = 3;
// A register file of this size holds some 2.5 million lines; larger is not a board state.
constexpr size_t RegisterFileMax = 64u << 20;

// Carriage return is included, so files with CRLF line ends read the same.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Up to `max` words of `line` (comment removed) into `words`; the count found, which may be more.
size_t SplitWords(std::string_view line, std::string_view* words, size_t max) {
  // With no `#` in the line find gives npos, and substr then keeps all of it.
  line = line.substr(0, line.find('#'));
  size_t count = 0;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) {
      ++at;
    }
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) {
      ++at;
    }
    if (at > start) {
      // Surplus words are counted but not stored: `1 2 3 4` gives 4, which the caller can report
      // without a larger array.
      if (count < max) {
        words[count] = line.substr(start, at - start);
      }
      ++count;
    }
  }
  return count;
}

std::string Shown(std::string_view word) {
  constexpr size_t ShownMax = 40; // a long word is cut, not echoed whole
  return word.size() <= ShownMax ? std::string(word)
                                 : std::string(word.substr(0, ShownMax)) + "...";
}

} // namespace

std::optional<std::vector<RegisterLine>>
ParseRegisters(std::string_view text, const std::string& name, std::string& error) {
  std::vector<RegisterLine> records;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    // The last line may lack its newline: npos is cut to the text's size, and `start` then passes
    // the end and stops the loop. Empty text gives an empty list, not an error.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++number;
    std::string_view fields[FieldsPerLine];
    const size_t count = SplitWords(line, fields, FieldsPerLine);
    if (count == 0) {
      continue;
    }
    if (count != FieldsPerLine) {
      error = name + ":" + std::to_string(number) + ": expected PORT OFFSET VALUE, found " +
              std::to_string(count) + " field(s)";
      return std::nullopt;
    }
    const auto port = ParseNumber(fields[0], PortMax);
    const auto offset = ParseNumber(fields[1], DwordMax);
    const auto value = ParseNumber(fields[2], DwordMax);
    if (!port || !offset || !value) {
      // With several bad fields the leftmost is reported.
      const char* field = !port ? "port" : !offset ? "offset" : "value";
      const std::string_view bad = !port ? fields[0] : !offset ? fields[1] : fields[2];
      error = name + ":" + std::to_string(number) + ": bad " + field + " '" + Shown(bad) + "'" +
              (!port ? " (a port is 0 to 0xFF)" : " (0 to 0xFFFFFFFF)");
      return std::nullopt;
    }
    // The casts lose nothing, as ParseNumber has already held each value to its field's range.
    records.push_back({{static_cast<uint8_t>(*port), static_cast<uint32_t>(*offset),
                        static_cast<uint32_t>(*value)},
                       name,
                       number});
  }
  return records;
}

bool CheckDistinctRegisters(const std::vector<RegisterLine>& lines, std::string& error) {
  // Positions are sorted instead of the lines, which stay in the caller's order; equal registers
  // end up side by side, so comparing neighbours is enough.
  std::vector<size_t> order(lines.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  auto key = [&](size_t i) { return SidebandKey{lines[i].record.port, lines[i].record.offset}; };
  // Stable: of several lines with one register, the first given comes first.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  for (size_t i = 1; i < order.size(); ++i) {
    if (key(order[i]) == key(order[i - 1])) {
      const RegisterValue& r = lines[order[i]].record;
      char reg[40];
      std::snprintf(reg, sizeof reg, "0x%02X 0x%08X", r.port, r.offset);
      error = lines[order[i]].Where() + ": register " + reg + " is already set at " +
              lines[order[i - 1]].Where();
      return false;
    }
  }
  return true;
}

std::optional<std::vector<RegisterLine>> ReadRegisterFiles(const std::vector<std::string>& paths,
                                                           std::string& error) {
  std::vector<RegisterLine> lines;
  for (const std::string& path : paths) {
    const auto text = ReadInputFile(path, RegisterFileMax, error);
    if (!text) {
      return std::nullopt;
    }
    const auto records = ParseRegisters(*text, path, error);
    if (!records) {
      return std::nullopt;
    }
    lines.insert(lines.end(), records->begin(), records->end());
  }
  // Run on the joined list, so a register repeated in another file is found too.
  if (!CheckDistinctRegisters(lines, error)) {
    return std::nullopt;
  }
  return lines;
}

// ParseRegisters can read this text back. A line is 27 characters and its terminator, 4 + 1 + 10 +
// 1 + 10 + 1, which fits the buffer of 40.
std::string FormatRegisters(const SidebandValues& registers) {
  std::string text;
  for (const auto& [key, value] : registers) {
    char line[40];
    std::snprintf(line, sizeof line, "0x%02X 0x%08X 0x%08X\n", key.port, key.offset, value);
    text += line;
  }
  return text;
}

} // namespace sim::files
