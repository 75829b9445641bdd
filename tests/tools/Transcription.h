// The tables as tests/data/RegisterTables.txt transcribes them, read without any help from the
// driver's sources or the tools, so the comparison is between two independent statements.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tools {

// One bit field of a register, bits high down to low inclusive, so a single bit has high equal to
// low. Two are equal when all five members match.
struct Transcribed {
  uint32_t port, offset, high, low, value;
  bool operator==(const Transcribed&) const = default;
};

// The declared counts come from the table line, the other two from the lines under it. A register
// line with two bit fields adds two entries to rows but one to rowCount.
struct TranscribedTable {
  size_t records = 0;   // as declared
  size_t registers = 0; // as declared
  std::vector<Transcribed> rows;
  size_t rowCount = 0;
};

struct Transcription {
  std::map<std::string, TranscribedTable> tables;
  std::map<uint32_t, std::pair<size_t, size_t>> portCounts; // port: A0A1, Bx
  std::map<uint32_t, uint32_t> readOpcode;                  // listed ports
  uint32_t otherReadOpcode = 0;
  std::map<uint32_t, uint32_t> writeOpcode;
  uint32_t otherWriteOpcode = 0;
  std::vector<std::string> changes; // the lines after their keyword, in order
};

// Base 0 lets the prefix choose: 0x10 is 16, 10 is ten, and a leading zero means octal. Text that
// does not start with a number throws.
inline uint32_t Number(const std::string& text) {
  return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

// "[22] = 0x1, [8:0] = 0x1" as records of one register.
inline void AddItems(const std::string& items, uint32_t port, uint32_t offset,
                     std::vector<Transcribed>& rows) {
  static const std::regex item(R"(\[(\d+)(?::(\d+))?\] = (0x[0-9A-F]+))");
  for (std::sregex_iterator it(items.begin(), items.end(), item), end; it != end; ++it) {
    const uint32_t high = Number((*it)[1]);
    // "[22]" leaves the second group unmatched and becomes 22 down to 22.
    const uint32_t low = (*it)[2].matched ? Number((*it)[2]) : high;
    rows.push_back({port, offset, high, low, Number((*it)[3])});
  }
}

inline Transcription ReadTranscription(const std::string& path) {
  Transcription t;
  std::ifstream file(path);
  std::string line;
  // Stays valid while later tables are added, since inserting into a std::map moves no elements.
  TranscribedTable* table = nullptr;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') {
      continue;
    }
    if (first == "table") {
      std::string name;
      words >> name;
      table = &t.tables[name];
      words >> table->records >> table->registers;
    } else if (first == "ports") {
      std::string port;
      size_t a0a1 = 0, bx = 0;
      words >> port >> a0a1 >> bx;
      t.portCounts[Number(port)] = {a0a1, bx};
    } else if (first == "opcodes") {
      std::string read, write, port;
      words >> read >> write;
      // One pair of opcodes serves every port listed after it; "other" sets the pair kept for
      // unlisted ports.
      while (words >> port) {
        if (port == "other") {
          t.otherReadOpcode = Number(read);
          t.otherWriteOpcode = Number(write);
        } else {
          t.readOpcode[Number(port)] = Number(read);
          t.writeOpcode[Number(port)] = Number(write);
        }
      }
    } else if (first == "changed" || first == "inserted" || first == "removed") {
      t.changes.push_back(line);
    } else if (table) {
      std::string offset;
      words >> offset;
      // Taken as the whole rest of the line because items contain spaces, where >> would stop.
      std::string items;
      std::getline(words, items);
      AddItems(items, Number(first), Number(offset), table->rows);
      ++table->rowCount;
    }
  }
  return t;
}

} // namespace tools
