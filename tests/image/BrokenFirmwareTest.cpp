// Korrin.efi on firmware no board of the tool's flags has: a configuration table without the HOB
// list, or with its entry pointing nowhere. The image asserts where the hosted build asserts,
// with the same text, and goes on the same way (tests/support/ImageSweep.h).
#include "tests/support/ImageSweep.h"

#include <gtest/gtest.h>

namespace {

TEST(BrokenFirmware, TheImageMeetsAMissingHobListAsTheHostedBuildDoes) {
  for (const sim::HobEntry hob : {sim::HobEntry::Missing, sim::HobEntry::NullTable}) {
    SCOPED_TRACE(hob == sim::HobEntry::Missing ? "no HOB list" : "a null HOB list");
    sim::BoardConfig board;
    board.idealDevices = true;
    board.firmware.hobEntry = hob;
    support::ExpectImageBootsAsHosted(KORRIN_IMAGE_DRIVER, board);
  }
}

} // namespace
