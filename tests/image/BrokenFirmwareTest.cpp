// Korrin.efi on firmware without its HOB list (tests/support/ImageSweep.h).
#include "tests/support/ImageSweep.h"

#include <gtest/gtest.h>

namespace {

TEST(BrokenFirmware, TheImageMeetsAMissingHobListAsTheHostedBuildDoes) {
  support::ExpectImageMeetsAMissingHobListAsHosted(KORRIN_IMAGE_DRIVER);
}

} // namespace
