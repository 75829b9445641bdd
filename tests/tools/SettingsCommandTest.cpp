// `settings IMAGE` finds every whole settings record in a file, in order, and passes over a
// signature without a record behind it; --version reports the linked driver's record the same way.
#include "src/Include/BuildSettingsRecord.h"
#include "tests/support/ScenarioHelpers.h"
#include "tool/files/SettingsRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds files out of raw settings records and checks what the settings command prints for them.
// Bytes turns a record into file content, the command is run on a temporary file, and its stdout
// is compared with SettingsText of the records it should have found. The second test holds the end
// of --version's output to the same text.
std::string Bytes(const BuildSettingsRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST(SettingsCommand, PrintsEachWholeRecordInOrder) {
  // This copy differs in its settings alone, so it is still a valid record, and its text tells it
  // from the first when the order is checked.
  BuildSettingsRecord other = KorrinBuildSettings;
  other.SerialPortBase = 0x2F8;
  other.DebugPropertyMask = 0;
  BuildSettingsRecord newer = KorrinBuildSettings;
  newer.Version = BuildSettingsRecordVersion + 1;
  BuildSettingsRecord longer = KorrinBuildSettings;
  // Just the stated size grows; Bytes still copies sizeof record bytes.
  longer.Size = sizeof(BuildSettingsRecord) + 8;
  const std::string mine = Bytes(KorrinBuildSettings);
  struct Case {
    const char* name;
    std::string file;
    int status;
    std::string out;
  };
  // In the first case 4 code bytes and 7 letters come before the record, which thus starts at
  // offset 11, so a search that looked at aligned offsets alone would miss it. The third case puts
  // two rejected records before a good one, which shows that the search goes on after a rejection.
  const Case cases[] = {
      {"one among code", "\x55\x48\x89\xE5KorrinB" + mine + "\xC3", 0,
       sim::files::SettingsText(KorrinBuildSettings)},
      {"two, in order", mine + std::string(40, '\0') + Bytes(other), 0,
       sim::files::SettingsText(KorrinBuildSettings) + "\n" + sim::files::SettingsText(other)},
      {"another version or size is no record", Bytes(newer) + Bytes(longer) + mine, 0,
       sim::files::SettingsText(KorrinBuildSettings)},
      {"cut short", mine.substr(0, sizeof(BuildSettingsRecord) - 1), 2, ""},
      {"no signature", std::string(4096, '\x90'), 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scenario::TempFile image("settings.efi", c.file);
    const scenario::CliRun run = scenario::RunCli({"settings", image.Path()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.status != 0) {
      EXPECT_NE(run.err.find("korrin-sim settings: " + image.Path() + ": no build settings record"),
                std::string::npos)
          << run.err;
    }
  }
  const scenario::CliRun missing = scenario::RunCli({"settings", "/nonexistent/Korrin.efi"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.err.starts_with("korrin-sim settings: ")) << missing.err;
}

TEST(SettingsCommand, VersionReportsTheLinkedDriversRecordAsTheCommandReadsIt) {
  const scenario::TempFile image("linked.efi", Bytes(KorrinBuildSettings));
  const scenario::CliRun settings = scenario::RunCli({"settings", image.Path()});
  const scenario::CliRun version = scenario::RunCli({"--version"});
  ASSERT_EQ(settings.status, 0) << settings.err;
  // The version text has other lines before the settings, so its end is compared.
  EXPECT_TRUE(version.out.ends_with("\nbuild settings:\n" + settings.out)) << version.out;
  // Both newlines are part of the search, so the setting must fill a whole line.
  EXPECT_NE(settings.out.find("\nKORRIN_SERIAL_CONSOLE_OUTPUT=ON\n"), std::string::npos);
}

} // namespace
