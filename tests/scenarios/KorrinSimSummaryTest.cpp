// What korrin-sim tells about a boot: the summary in text and JSON, --strict, the variable file
// layouts, and the command-line conventions (help, version, --flag=value, its own name).
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using scenario::RunCli;
using scenario::TempFile;

TEST(KorrinSimSummary, MismatchedFieldsAreToldAndStrictFailsOnThem) {
  struct Case {
    std::vector<std::string> args;
    int status;
    size_t mismatched;
  };
  const Case cases[] = {
      {{}, 0, 0},
      {{"--strict"}, 0, 0},
      {{"--board", "q35"}, 0, 154},
      {{"--board", "q35", "--strict"}, sim::tool::ExitStrictFailed, 154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    TempFile json("summary.json");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--summary-json", json.Path()});
    const scenario::CliRun run = RunCli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const auto summary = nlohmann::json::parse(json.Read());
    EXPECT_EQ(summary["fields_mismatched"], c.mismatched);
    EXPECT_EQ(summary["mismatches"].size(), c.mismatched);
    EXPECT_EQ(summary["exit_status"], c.status);
    EXPECT_EQ(summary["records_programmed"], 233);
    if (c.mismatched == 0) {
      EXPECT_NE(run.err.find("every field read back as written"), std::string::npos);
      continue;
    }
    // q35 answers zeros: the first record's bit 22 of port 0x00, offset 0x18, reads back 0.
    EXPECT_NE(run.err.find("154 of 233 fields read back different from the value written: "
                           "record 1 port 0x00 offset 0x00000018 field 22:22 wrote 0x1 read 0x0; "
                           "record 2 "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(summary["mismatches"][0], nlohmann::json::parse(R"({"record": 1, "port": 0,
        "offset": 24, "high_bit": 22, "low_bit": 22, "value": 1, "result": 0})"));
    EXPECT_EQ(summary["revision"], 0); // the SoC's window is not there to answer
  }
}

// A disabled boot programs no field, so none reads back different: --strict passes it, as it
// passes any boot none of its conditions holds for.
TEST(KorrinSimSummary, StrictPassesADisabledBoot) {
  TempFile json("disabled.json");
  const scenario::CliRun run = RunCli({"--pnp", "0", "--strict", "--summary-json", json.Path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("korrin-sim: table none, 0 records programmed"), std::string::npos);
  EXPECT_NE(run.err.find("korrin-sim: no field programmed\n"), std::string::npos) << run.err;
  const auto summary = nlohmann::json::parse(json.Read());
  EXPECT_EQ(summary["fields_mismatched"], 0);
  EXPECT_EQ(summary["exit_status"], 0);
}

// With no Setup variable the first read answers Not Found and SetupRecovery supplies the option
// byte. The value 4 picks the A0/A1 table by itself, without the revision, so revision_read is
// false.
TEST(KorrinSimSummary, JsonHoldsTheFactsTheTextGives) {
  TempFile json("facts.json");
  const scenario::CliRun run =
      RunCli({"--no-setup", "--recovery-pnp", "4", "--summary-json", json.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto summary = nlohmann::json::parse(json.Read());
  EXPECT_EQ(summary["table"], "A0/A1");
  EXPECT_EQ(summary["variable"], "SetupRecovery");
  EXPECT_EQ(summary["variable_size"], 925);
  EXPECT_EQ(summary["variable_read"], "whole");
  EXPECT_EQ(summary["variable_calls"][0]["status"], "Not Found");
  EXPECT_EQ(summary["pnp_setting"], 4);
  EXPECT_EQ(summary["revision_read"], false);
  EXPECT_EQ(summary["reason"], "PnpSetting 4 forces the A0/A1 table");
  EXPECT_EQ(summary["records_programmed"], 172);
  EXPECT_EQ(summary["serial_bytes"], run.out.size());
  EXPECT_EQ(summary["dead_outputs"], nlohmann::json::array());
  for (const char* key :
       {"stepping", "mailbox_accesses", "serial_ms", "model_time_ms", "accesses", "exit_status"}) {
    // summary is const, and [] on a const object needs the key to exist, so a key that may be
    // missing is tested with contains().
    EXPECT_TRUE(summary.contains(key)) << key;
  }
  EXPECT_NE(run.err.find("korrin-sim: variable SetupRecovery (after Setup Not Found), 925 bytes, "
                         "read whole, built by the tool; PnpSetting 4\n"),
            std::string::npos)
      << run.err;
}

TEST(KorrinSimSummary, EfivarfsFilesAreReadByTheLayoutAsked) {
  std::string data(925, '\0');
  data[818] = '\x04';
  TempFile efivarfs("Setup-efivarfs", std::string("\x07\x00\x00\x00", 4) + data);
  // The same file read raw is 929 bytes: too large, so the boot falls back to SetupRecovery.
  const scenario::CliRun raw = RunCli({"--setup", efivarfs.Path()});
  const std::vector<std::string> rawLines = scenario::ConsoleLines(raw.out);
  ASSERT_GE(rawLines.size(), 2u) << raw.out;
  EXPECT_EQ(rawLines[1], "Bx PNP Power & Performance table");
  EXPECT_NE(raw.err.find("note: Setup is 4 bytes over 925: a copy from efivarfs? --setup-layout "
                         "efivarfs reads that layout"),
            std::string::npos)
      << raw.err;
  TempFile json("layout.json");
  const scenario::CliRun read = RunCli(
      {"--setup", efivarfs.Path(), "--setup-layout=efivarfs", "--summary-json", json.Path()});
  EXPECT_EQ(nlohmann::json::parse(json.Read())["variable_layout"], "efivarfs");
  const std::vector<std::string> readLines = scenario::ConsoleLines(read.out);
  ASSERT_GE(readLines.size(), 2u) << read.out;
  EXPECT_EQ(readLines[1], "A0/A1 PNP Power & Performance table");
  EXPECT_NE(read.err.find("variable Setup, 925 bytes, read whole, efivarfs file '" +
                          efivarfs.Path() + "' (attributes 0x00000007); PnpSetting 4"),
            std::string::npos)
      << read.err;
  EXPECT_EQ(read.err.find("a raw copy?"), std::string::npos) << read.err;
}

TEST(KorrinSimSummary, ARawFileReadAsEfivarfsGetsAHint) {
  // The reverse mistake: a raw file's first bytes taken for attributes, its data 4 bytes short;
  // or a file whose attribute word no variable has.
  std::string data(925, '\0');
  data[818] = '\x04';
  // Read as efivarfs, the first four zeros become the attributes and 925 - 4 = 921 bytes remain.
  TempFile raw("Setup-raw", data);
  // Bytes 00 01 00 80 make the attribute word 0x80000100. The data after it has the full 925
  // bytes, so this hint rests on the attributes alone.
  TempFile odd("Setup-odd", std::string("\x00\x01\x00\x80", 4) + data);
  struct Case {
    std::string path;
    std::string hint;
  };
  const Case cases[] = {
      {raw.Path(), "note: Setup read as efivarfs has attributes 0x00000000, which no variable has, "
                   "and 921 bytes, 4 short of 925: a raw copy? --setup-layout raw reads that "
                   "layout"},
      {odd.Path(), "note: Setup read as efivarfs has attributes 0x80000100, which no variable has: "
                   "a raw copy?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempFile json("hint.json");
    const scenario::CliRun run =
        RunCli({"--setup", c.path, "--setup-layout", "efivarfs", "--summary-json", json.Path()});
    EXPECT_NE(run.err.find(c.hint), std::string::npos) << run.err;
    const nlohmann::json notes = nlohmann::json::parse(json.Read())["notes"];
    // The test has to end here if there are no notes, since notes[0] on an empty const array is
    // undefined.
    ASSERT_FALSE(notes.empty());
    EXPECT_NE(notes[0].get<std::string>().find("a raw copy?"), std::string::npos);
  }
}

TEST(KorrinSimSummary, JsonStaysValidWhateverTheFileNames) {
  // The bytes FF and FE occur in no valid UTF-8, which JSON text must be, so copying the name
  // unchanged would make the parse below fail. Each bad byte has to become one U+FFFD.
  TempFile oddName("setup-\xFF\xFE.bin", std::string(925, '\0'));
  TempFile json("odd.json");
  const scenario::CliRun run = RunCli({"--setup", oddName.Path(), "--summary-json", json.Path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto summary = nlohmann::json::parse(json.Read());
  EXPECT_TRUE(summary["variable_file"].get<std::string>().ends_with("setup-\uFFFD\uFFFD.bin"));
}

TEST(KorrinSimSummary, CommandLineConventions) {
  const scenario::CliRun help = RunCli({"-h"});
  EXPECT_EQ(help.status, 0);
  for (const char* shown :
       {"Usage: korrin-sim", "--revision N (default 0x05)",
        "--board KIND:{default,q35} (default default)", "The default board:", "Exit status:"}) {
    EXPECT_NE(help.out.find(shown), std::string::npos) << shown;
  }
  const scenario::CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("korrin-sim ")) << version.out;
  // The checksums builds are compared by: CRC-32 of the tables' fields, fixed as long as the
  // tables are.
  EXPECT_NE(version.out.find("register table A0/A1: 172 records, crc32 0xF5461756\n"),
            std::string::npos)
      << version.out;
  EXPECT_NE(version.out.find("register table Bx: 233 records, crc32 0xCFBAA030\n"),
            std::string::npos)
      << version.out;
  // --flag=value and --flag value are one; "--" ends the options.
  EXPECT_EQ(RunCli({"--pnp=4", "--"}).out, RunCli({"--pnp", "4"}).out);
  // Without this line the comparison above would also hold if both spellings were ignored.
  EXPECT_NE(RunCli({"--pnp=4"}).out, RunCli({}).out);
  // Each tool names itself.
  std::string arg0 = "korrin-sim", flag = "--pnp", value = "x";
  // Built as main receives it: writable characters, hence the strings, and a closing null pointer
  // that the count of 3 leaves out.
  char* argv[] = {arg0.data(), flag.data(), value.data(), nullptr};
  std::ostringstream out, err;
  // argv[0] says korrin-sim, yet the message must open with korrin-sim-usb: the name the caller
  // passes first wins over argv[0].
  EXPECT_EQ(RunKorrinSim({"korrin-sim-usb"}, 3, argv, out, err), sim::tool::ExitBadInput);
  EXPECT_TRUE(err.str().starts_with("korrin-sim-usb: --pnp: 'x' is not a number")) << err.str();
}

} // namespace
