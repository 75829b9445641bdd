// Whether this build has the default platform settings decides which tests skip: the tests'
// answer (tests/support/DefaultSettings.h) and the configure step's (which disables the QEMU
// boot) must be the same, so a wrong answer on either side disables nothing unseen. That the
// configure step calls the defaults the defaults is its own test (settings.DefaultsAreTheDefault).
#include "tests/support/DefaultSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultSettings, TheTestsAnswerAsTheConfigureStepDoes) {
  EXPECT_EQ(support::kDefaultPlatformSettings, KORRIN_CONFIGURED_DEFAULT_PLATFORM != 0);
}

} // namespace
