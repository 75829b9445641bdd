// korrin-sim --image on images it must refuse or that go astray: a refusal is bad input (exit 2)
// naming the file and the field, before any boot; an image that does not return is exit 1 with
// the reason, in the text and the JSON. Without the emulator the flag says what is missing.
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

} // namespace
