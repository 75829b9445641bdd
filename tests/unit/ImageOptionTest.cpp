// korrin-sim --image on images it must refuse or that go astray: a refusal is bad input (exit 2)
// naming the file and the field, before any boot; an image that does not return is exit 1 with
// the reason, in the text and the JSON, as the help says; what an image passes the firmware is
// printed escaped. Without the emulator the flag says what is missing.
#include "model/image/GuestLayout.h"
#include "model/image/ImageRun.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ScenarioHelpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using scenario::RunCli;
using scenario::TempFile;

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(ImageOption, ARefusedImageIsBadInputNamingTheFileAndField) {
  std::vector<uint8_t> application = support::BuildPeImage({{0xC3}, {}, sim::image::ImageBase});
  application[support::PeOffsets::Subsystem] = 0x0A;
  const TempFile file("application.efi", Bytes(application));
  const scenario::CliRun run = RunCli({"--image", file.Path()});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty());
  if (!sim::image::EmulatorAvailable()) {
    EXPECT_NE(run.err.find("--image: this build has no CPU emulator"), std::string::npos)
        << run.err;
    return;
  }
  EXPECT_EQ(run.err, "korrin-sim: --image: " + file.Path() +
                         ": subsystem: 0xA, not an EFI boot-service driver (0xB)\n");
}

TEST(ImageOption, AnImageThatGoesAstrayEndsTheBootWithItsReason) {
  if (!sim::image::EmulatorAvailable()) {
    GTEST_SKIP() << sim::image::EmulatorMissing;
  }
  const TempFile file("astray.efi",
                      Bytes(support::BuildPeImage({{0x48, 0xB8, 0, 0, 0, 0, 3, 0, 0, 0, // mov rax,
                                                    0xFF, 0xE0},                        // jmp rax
                                                   {},
                                                   sim::image::ImageBase})));
  const TempFile json("astray.json");
  const scenario::CliRun run = RunCli({"--image", file.Path(), "--summary-json", json.Path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("korrin-sim: the image did not return: the image jumped to 0x300000000"),
            std::string::npos)
      << run.err;
  const nlohmann::json summary = nlohmann::json::parse(json.Read(), nullptr, false);
  ASSERT_FALSE(summary.is_discarded());
  EXPECT_EQ(summary["exit_status"], 1);
  EXPECT_EQ(summary["image"]["file"], file.Path());
  EXPECT_NE(summary["image"].value("stopped", "").find("outside guest memory"), std::string::npos);
}

TEST(ImageOption, TheHelpGivesEveryExitStatusOfAnImageBoot) {
  const scenario::CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("1 the image returned an error status or (--image) did not\nreturn"),
            std::string::npos)
      << run.out;
}

// A variable name is the image's to choose: a terminal control sequence in it reaches the
// summary as text.
TEST(ImageOption, AVariableNameFromTheImageIsPrintedEscaped) {
  if (!sim::image::EmulatorAvailable()) {
    GTEST_SKIP() << sim::image::EmulatorMissing;
  }
  const std::vector<uint8_t> code = {
      0x48, 0x83, 0xEC, 0x38,                                     // sub rsp, 0x38
      0x48, 0x8B, 0x42, 0x58,                                     // mov rax, [rdx + 0x58]: runtime
      0x48, 0x8D, 0x0D, 0x29, 0x00, 0x00, 0x00,                   // lea rcx, [rip + name]
      0x48, 0x8D, 0x15, 0x2C, 0x00, 0x00, 0x00,                   // lea rdx, [rip + guid]
      0x45, 0x31, 0xC0,                                           // xor r8d, r8d: no attributes
      0x48, 0xC7, 0x44, 0x24, 0x30, 0x00, 0x00, 0x00, 0x00,       // mov qword [rsp + 0x30], 0
      0x4C, 0x8D, 0x4C, 0x24, 0x30,                               // lea r9, [rsp + 0x30]: the size
      0x48, 0xC7, 0x44, 0x24, 0x20, 0x00, 0x00, 0x00, 0x00,       // mov qword [rsp + 0x20], 0: data
      0xFF, 0x50, 0x48,                                           // call [rax + 0x48]: GetVariable
      0x48, 0x83, 0xC4, 0x38,                                     // add rsp, 0x38
      0xC3,                                                       // ret
      0x1B, 0x00, '[',  0x00, '2',  0x00, 'J',  0x00, 0x00, 0x00, // name: ESC [ 2 J
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0}; // guid
  const TempFile file("named.efi", Bytes(support::BuildPeImage({code, {}, sim::image::ImageBase})));
  const scenario::CliRun run = RunCli({"--image", file.Path()});
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\\x1B[2J Not Found"), std::string::npos) << run.err;
}

} // namespace
