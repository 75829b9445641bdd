// KorrinProduction.efi against the hosted production build on every (option byte, revision ID)
// pair, both in-process on ideal devices, each pair's boots held to each other whole
// (tests/support/ImageSweep.h). Sharded so CTest runs the shards side by side.
#include "tests/support/ImageSweep.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr unsigned Shards = 8;

class ImageDecisionSweep : public testing::TestWithParam<unsigned> {};

TEST_P(ImageDecisionSweep, EveryOptionAndRevisionPairBootsAsTheHostedBuild) {
  support::SweepImagePairs(KORRIN_IMAGE_DRIVER_PRODUCTION, GetParam(), Shards);
}

INSTANTIATE_TEST_SUITE_P(Shards, ImageDecisionSweep, testing::Range(0u, Shards),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return "Shard" + std::to_string(info.param);
                         });

} // namespace
