// KorrinProduction.efi, the image that ships with debug output off, against the hosted production
// build of the same sources, which the production tests hold to the debug build: every option
// byte at each stepping and every fault-table row (tests/support/BuildOutcomes.h), and the timed
// default boot, each compared whole (tests/support/ImageAgreement.h): the same registers, no
// text, the same summary with its model time. Sharded so CTest runs the shards side by side.
#include "tests/support/BuildOutcomes.h"
#include "tests/support/ImageAgreement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const std::string Image = KORRIN_IMAGE_DRIVER_PRODUCTION;
constexpr int kShards = 16;

class ProductionImage : public testing::TestWithParam<int> {};

TEST_P(ProductionImage, AgreesWithTheHostedProductionBuildOnEveryCase) {
  const std::vector<scenario::OutcomeCase> cases = scenario::OutcomeCases();
  for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kShards) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_NO_FATAL_FAILURE(support::ExpectImageAgrees(Image, false, cases[i].args));
    if (HasFailure()) {
      return; // one case's differences are enough to read
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, ProductionImage, testing::Range(0, kShards),
                         [](const testing::TestParamInfo<int>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Shard%d", info.param);
                           return std::string(name);
                         });

// Each way the configuration variable may be found (absent, short, neither there): the option
// byte the production build then goes on with, as the hosted production build does.
TEST(ProductionImage, AgreesOnEveryWayTheVariablesAreFound) {
  const std::vector<std::string> cases[] = {
      {"--no-setup", "--recovery-pnp", "4", "--ideal-devices"},
      {"--setup-size", "100", "--ideal-devices"},
      {"--no-setup", "--no-recovery", "--ideal-devices"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front());
    support::ExpectImageAgrees(Image, false, args);
  }
}

// On devices that take their own time: still no text, and a model time of the mailbox and the
// variable read alone.
TEST(ProductionImage, TimedDefaultBootPrintsNothingAndTakesAFewMilliseconds) {
  ASSERT_NO_FATAL_FAILURE(support::ExpectImageAgrees(Image, false, {}));
  const support::BootOutputs boot = support::RunWithOutputs(false, {"--image", Image});
  EXPECT_EQ(boot.status, 0) << boot.err;
  EXPECT_EQ(boot.out, "");
  ASSERT_FALSE(boot.summary.is_discarded());
  EXPECT_EQ(boot.summary.at("records_programmed").get<int>(), 233);
  EXPECT_LT(boot.summary.at("model_time_ms").get<double>(), 5.0);
  scenario::PrintModelTime("production image default boot", boot.err);
}

} // namespace
