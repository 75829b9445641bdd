// table and table --diff against the independent transcription of both tables.
#include "tests/support/ScenarioHelpers.h"
#include "tests/tools/ToolRun.h"
#include "tests/tools/Transcription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using tools::RunCommand;

// Checks the table command's CSV, JSON, text and diff output against a transcription read from a
// data file. Data loads that file, Mask and the opcode helpers derive the columns the
// transcription does not state row by row, and ExpectedDiff builds the differences in the order
// the command must list them. The first test checks that the transcription agrees with its own
// counts, on which the later comparisons rest.
const tools::Transcription& Data() {
  // The static is filled on the first call, so the tests share one reading of the file and
  // references into it stay valid.
  static const tools::Transcription data =
      tools::ReadTranscription(KORRIN_TEST_DATA "/RegisterTables.txt");
  return data;
}

uint32_t Mask(const tools::Transcribed& r) {
  // The shift is done in 64 bits so that a full field [31:0] works: 1 << 32 less 1 is 0xFFFFFFFF.
  // [22:22] gives 0x00400000 and [6:0] gives 0x7F. high must not be below low.
  return static_cast<uint32_t>(((uint64_t{1} << (r.high - r.low + 1)) - 1) << r.low);
}

// A port without an entry of its own takes the shared opcode.
uint32_t ReadOpcode(uint32_t port) {
  const auto it = Data().readOpcode.find(port);
  return it == Data().readOpcode.end() ? Data().otherReadOpcode : it->second;
}

// Writes have their own map and fallback, so a port may be listed for one direction and not for
// the other.
uint32_t WriteOpcode(uint32_t port) {
  const auto it = Data().writeOpcode.find(port);
  return it == Data().writeOpcode.end() ? Data().otherWriteOpcode : it->second;
}

// A separator at the very end adds no empty part: "a\nb\n" gives two parts. The line counts in the
// tests below depend on this. An empty part in the middle is kept.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) {
    parts.push_back(part);
  }
  return parts;
}

TEST(TableTranscription, CountsAddUp) {
  ASSERT_EQ(Data().tables.size(), 2u);
  size_t a0a1 = 0;
  size_t bx = 0;
  // In each pair the first count belongs to A0A1 and the second to Bx.
  for (const auto& [port, counts] : Data().portCounts) {
    a0a1 += counts.first;
    bx += counts.second;
    size_t inA0A1 = 0;
    size_t inBx = 0;
    for (const tools::Transcribed& r : Data().tables.at("A0A1").rows) {
      inA0A1 += r.port == port ? 1 : 0;
    }
    for (const tools::Transcribed& r : Data().tables.at("Bx").rows) {
      inBx += r.port == port ? 1 : 0;
    }
    EXPECT_EQ(inA0A1, counts.first) << port;
    EXPECT_EQ(inBx, counts.second) << port;
  }
  for (const auto& [name, table] : Data().tables) {
    EXPECT_EQ(table.rows.size(), table.records) << name;
    EXPECT_EQ(table.rowCount, table.registers) << name;
    // The per-port checks pass over a row whose port has no count line; such a row makes this
    // total differ.
    EXPECT_EQ(table.rows.size(), name == "A0A1" ? a0a1 : bx) << name;
  }
}

TEST(TableCommand, CsvAndJsonMatchTheTranscription) {
  const tools::CommandRun csv = RunCommand({"table", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = Split(csv.out, '\n');
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "table,record,port,offset,high_bit,low_bit,value,mask,read_opcode,write_opcode");
  std::map<std::string, size_t> seen;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = Split(lines[i], ',');
    ASSERT_EQ(f.size(), 10u) << lines[i];
    // The transcription keys the table by its alias.
    const tools::TranscribedTable& table = Data().tables.at(f[0] == "A0/A1" ? "A0A1" : f[0]);
    const size_t record = std::stoul(f[1]);
    ASSERT_EQ(record, ++seen[f[0]]) << lines[i];
    ASSERT_LE(record, table.rows.size());
    const tools::Transcribed& r = table.rows[record - 1];
    const tools::Transcribed got{tools::Number(f[2]), tools::Number(f[3]), tools::Number(f[4]),
                                 tools::Number(f[5]), tools::Number(f[6])};
    EXPECT_EQ(got, r) << lines[i];
    EXPECT_EQ(tools::Number(f[7]), Mask(r)) << lines[i];
    EXPECT_EQ(tools::Number(f[8]), ReadOpcode(r.port)) << lines[i];
    EXPECT_EQ(tools::Number(f[9]), WriteOpcode(r.port)) << lines[i];
  }
  EXPECT_EQ(seen["A0/A1"], 172u);
  EXPECT_EQ(seen["Bx"], 233u);

  const tools::CommandRun bx = RunCommand({"table", "Bx", "--format", "json"});
  ASSERT_EQ(bx.status, 0) << bx.err;
  const json tables = json::parse(bx.out)["tables"];
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]["table"], "Bx");
  const json& records = tables[0]["records"];
  ASSERT_EQ(records.size(), Data().tables.at("Bx").rows.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const tools::Transcribed& r = Data().tables.at("Bx").rows[i];
    const json expected = {{"record", i + 1},
                           {"port", r.port},
                           {"offset", r.offset},
                           {"high_bit", r.high},
                           {"low_bit", r.low},
                           {"value", r.value},
                           {"mask", Mask(r)},
                           {"read_opcode", ReadOpcode(r.port)},
                           {"write_opcode", WriteOpcode(r.port)}};
    EXPECT_EQ(records[i], expected) << i + 1;
  }
}

// The differences the transcription states: its change lines, then every Bx record of a
// register A0A1 does not have.
json ExpectedDiff() {
  json entries = json::array();
  // Bits are written [high:low], or [bit] for a single one.
  static const std::regex field(R"(\[(\d+)(?::(\d+))?\])");
  for (const std::string& line : Data().changes) {
    std::istringstream words(line);
    std::string kind, port, offset, bits, equals, value, record, left, right, leftValue, rightValue;
    words >> kind >> port >> offset >> bits;
    std::smatch m;
    std::regex_match(bits, m, field);
    const uint32_t high = tools::Number(m[1]);
    // For [8] the second group is unmatched and low becomes 8 too; [6:0] gives 6 and 0.
    const uint32_t low = m[2].matched ? tools::Number(m[2]) : high;
    // Both sides start as null, and the branches below fill those that exist. The side without a
    // record must stay null to equal the command's JSON.
    json entry = {{"kind", ""},
                  {"port", tools::Number(port)},
                  {"offset", tools::Number(offset)},
                  {"high_bit", high},
                  {"low_bit", low},
                  {"left_record", nullptr},
                  {"left_value", nullptr},
                  {"right_record", nullptr},
                  {"right_value", nullptr},
                  {"register_only", false}};
    if (kind == "changed") {
      // A changed line goes on with the two record numbers and then the two values, left before
      // right.
      words >> left >> right >> leftValue >> rightValue;
      entry["kind"] = "value";
      entry["left_record"] = std::stoul(left);
      entry["right_record"] = std::stoul(right);
      entry["left_value"] = tools::Number(leftValue);
      entry["right_value"] = tools::Number(rightValue);
    } else {
      // The other lines read "= value record", and equals just takes up the sign. A kind that is
      // neither changed nor inserted is taken as present on the left alone.
      words >> equals >> value >> record;
      const bool inserted = kind == "inserted";
      entry["kind"] = inserted ? "only-right" : "only-left";
      entry[inserted ? "right_record" : "left_record"] = std::stoul(record);
      entry[inserted ? "right_value" : "left_value"] = tools::Number(value);
    }
    entries.push_back(entry);
  }
  const auto& a0a1 = Data().tables.at("A0A1").rows;
  const auto& bx = Data().tables.at("Bx").rows;
  for (size_t i = 0; i < bx.size(); ++i) {
    // A register is its port and offset together; the bits play no part, so a new field in a
    // register known to A0A1 does not count here and must come from the change lines.
    const bool shared = std::any_of(a0a1.begin(), a0a1.end(), [&](const tools::Transcribed& r) {
      return r.port == bx[i].port && r.offset == bx[i].offset;
    });
    if (!shared) {
      entries.push_back({{"kind", "only-right"},
                         {"port", bx[i].port},
                         {"offset", bx[i].offset},
                         {"high_bit", bx[i].high},
                         {"low_bit", bx[i].low},
                         {"left_record", nullptr},
                         {"left_value", nullptr},
                         {"right_record", i + 1},
                         {"right_value", bx[i].value},
                         {"register_only", true}});
    }
  }
  return entries;
}

TEST(TableCommand, DiffMatchesTheTranscribedChanges) {
  const tools::CommandRun run = RunCommand({"table", "--diff", "--format", "json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json diff = json::parse(run.out);
  EXPECT_EQ(diff["left"], "A0/A1");
  EXPECT_EQ(diff["right"], "Bx");
  const json expected = ExpectedDiff();
  ASSERT_EQ(expected.size(), 4u + 61u);
  EXPECT_EQ(diff["differences"], expected);

  const tools::CommandRun text = RunCommand({"table", "--diff"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = Split(text.out, '\n');
  ASSERT_EQ(lines.size(), expected.size() + 2);
  EXPECT_EQ(lines[0], "A0/A1 (172 records) against Bx (233 records):");
  EXPECT_EQ(lines[1], "port 0x00 offset 0x00000021 [8:8]: value 0x1 in A0/A1 (record 26), 0x0 in "
                      "Bx (record 26)");
  EXPECT_EQ(lines[2], "port 0x03 offset 0x00000011 [18:18] = 0x1: only in Bx (record 70)");
  EXPECT_EQ(lines[3], "port 0x03 offset 0x00000011 [6:0] = 0xC: only in A0/A1 (record 72)");
  EXPECT_EQ(lines[5], "port 0x04 offset 0x00000000 [11:11] = 0x1: only in Bx (record 173), "
                      "register not in A0/A1");
  EXPECT_EQ(lines.back(), "2 field(s) differ in value, 1 record(s) only in A0/A1, 62 only in Bx");
}

// A table given as a file in any export form, against a built-in one or another file: the same
// differences as the built-in tables give, named after the file; an edited value shows; a file
// that is no table, holds two, or breaks a record is refused naming the line or record.
TEST(TableCommand, DiffTakesTablesFromFiles) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korrin-table-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = [&](const char* name) { return (dir / name).string(); };
  for (const auto& [format, name] :
       {std::pair{"text", "bx.txt"}, {"csv", "bx.csv"}, {"json", "bx.json"}}) {
    ASSERT_EQ(RunCommand({"table", "Bx", "--format", format, "-o", path(name)}).status, 0);
  }
  ASSERT_EQ(RunCommand({"table", "A0A1", "--format", "csv", "-o", path("a0a1.csv")}).status, 0);
  const tools::CommandRun builtIn = RunCommand({"table", "--diff", "--json"});
  const json expected = json::parse(builtIn.out)["differences"];
  for (const char* file : {"bx.txt", "bx.csv", "bx.json"}) {
    const tools::CommandRun run = RunCommand({"table", "--diff", "A0A1", path(file), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json diff = json::parse(run.out);
    EXPECT_EQ(diff["differences"], expected) << file;
    EXPECT_EQ(diff["right"], "Bx (" + path(file) + ")");
    const tools::CommandRun same = RunCommand({"table", "--diff", path(file), "Bx"});
    EXPECT_EQ(Split(same.out, '\n').back(), "0 field(s) differ in value, 0 record(s) only in Bx (" +
                                                path(file) + "), 0 only in Bx")
        << same.out << same.err;
  }
  const tools::CommandRun files =
      RunCommand({"table", "--diff", path("a0a1.csv"), path("bx.json"), "--json"});
  EXPECT_EQ(json::parse(files.out)["differences"], expected);

  // A vendor's edit: record 3's value.
  std::string csv = RunCommand({"table", "Bx", "--format", "csv"}).out;
  const size_t line = csv.find("\nBx,3,");
  csv.replace(csv.find(",0x00000001,", line), 12, ",0x00000000,");
  std::ofstream(path("edited.csv")) << csv;
  const tools::CommandRun edited = RunCommand({"table", "--diff", "Bx", path("edited.csv")});
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_NE(edited.out.find("port 0x00 offset 0x00000018 [20:20]: value 0x1 in Bx (record 3), 0x0 "
                            "in Bx (" +
                            path("edited.csv") + ") (record 3)"),
            std::string::npos)
      << edited.out;

  std::ofstream(path("both.csv")) << RunCommand({"table", "--format", "csv"}).out;
  std::string wide = csv;
  wide.replace(wide.find(",0x00000000,", line), 12, ",0x00000002,");
  std::ofstream(path("wide.csv")) << wide;
  std::string skipped = RunCommand({"table", "Bx"}).out;
  skipped.erase(skipped.find("     2  0x00"),
                skipped.find("     3  0x00") - skipped.find("     2  0x00"));
  std::ofstream(path("skipped.txt")) << skipped;
  std::ofstream(path("prose.txt")) << "a table of sorts\n 1 2 3\n";
  struct Refusal {
    const char* file;
    const char* said;
  };
  const Refusal refusals[] = {
      {"both.csv", "holds the tables A0/A1 and Bx; give a file of one"},
      {"wide.csv", "record 3: value 2 does not fit its 1-bit field"},
      {"skipped.txt", "record 3 where record 2 comes"},
      {"prose.txt", "line 1: not a record of the text form"},
      {"missing.csv", "(not A0/A1 (or A0A1) or Bx, nor a table file)"},
  };
  for (const Refusal& r : refusals) {
    const tools::CommandRun run = RunCommand({"table", "--diff", "Bx", path(r.file)});
    EXPECT_EQ(run.status, 2) << r.file;
    EXPECT_NE(run.err.find(r.said), std::string::npos) << r.file << ": " << run.err;
  }
  std::filesystem::remove_all(dir);
}

TEST(TableCommand, TextListsEveryRecordUnderAHeader) {
  const tools::CommandRun run = RunCommand({"table", "a0a1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 2u + 172u);
  EXPECT_EQ(lines[0], "A0/A1: 172 records, 36 registers");
  EXPECT_EQ(lines[1], "record  port  offset      bits     value       mask        read  write");
  EXPECT_EQ(lines[2], "     1  0x00  0x00000018  [22:22]  0x00000001  0x00400000  0x10  0x11");
  EXPECT_EQ(lines[173], "   172  0x46  0x0000C000  [0:0]    0x00000000  0x00000001  0x06  0x07");
}

// The name the boot's summary gives a table is the one every other output prints, and every flag
// that names a table takes it, and its alias, in any letter case.
TEST(TableNames, EachTableHasOneNameInEveryOutputAndFlag) {
  const scenario::TempFile json("table-names.json");
  const scenario::TempFile log("table-names.log");
  const scenario::TempFile picture("table-names.svg");
  const tools::CommandRun boot = RunCommand(
      {"--pnp", "4", "--ideal-devices", "-o", log.Path(), "--summary-json", json.Path()});
  ASSERT_EQ(boot.status, 0) << boot.err;
  const std::string name = json::parse(json.Read()).at("table");
  EXPECT_EQ(name, "A0/A1");
  EXPECT_NE(boot.err.find("table " + name + ", 172 records programmed"), std::string::npos);
  for (const std::string& given : {name, std::string("A0A1"), std::string("a0/a1")}) {
    SCOPED_TRACE(given);
    EXPECT_TRUE(RunCommand({"table", given}).out.starts_with(name + ": 172 records"));
    EXPECT_TRUE(RunCommand({"table", given, "--format", "csv"}).out.find("\n" + name + ",1,") !=
                std::string::npos);
    const tools::CommandRun check = RunCommand({"check", log.Path(), "--table", given});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("table " + name + " from --table"), std::string::npos) << check.out;
    EXPECT_EQ(RunCommand({"map", "--table", given, "-o", picture.Path()}).status, 0);
  }
  EXPECT_NE(RunCommand({"table", "--diff"}).out.find(name + " (172 records) against Bx"),
            std::string::npos);
}

TEST(TableCommand, BadArgumentsAreBadInput) {
  // In the last two cases each argument is good by itself and the pairing is refused: --diff has
  // no CSV form, and it takes no table name.
  const std::vector<std::vector<std::string>> cases = {{"table", "Cx"},
                                                       {"table", "--format", "xml"},
                                                       {"table", "--diff", "--format", "csv"},
                                                       {"table", "Bx", "--diff"}};
  for (const auto& args : cases) {
    const tools::CommandRun run = RunCommand(args);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(run.out, "") << args.back();
    EXPECT_NE(run.err, "") << args.back();
  }
}

} // namespace
