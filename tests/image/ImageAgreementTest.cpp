// Korrin.efi, the image that ships, against the hosted build of the same sources: the scenario
// boots, every row of the fault table on both tables, and every class of option byte at each
// stepping, each compared whole (tests/support/ImageAgreement.h). On ideal devices but for a few
// timed boots: the devices' pace is the model's, the same for both.
#include "tests/support/ImageAgreement.h"
#include "tests/support/Cases.h"
#include "tests/support/FaultTable.h"

#include <cstdio>

namespace {

using support::AgreementCase;

const std::string Image = KORRIN_IMAGE_DRIVER;

class Agreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(Agreement, ImageAndHostedBuildGiveTheSameBoot) {
  ASSERT_NO_FATAL_FAILURE(support::ExpectImageAgrees(Image, false, GetParam().args));
}

const AgreementCase Scenarios[] = {
    {"Default", {"--ideal-devices"}},
    {"DefaultTimed", {}},
    {"Q35Timed", {"--board", "q35"}},
    {"Q35", {"--board", "q35", "--ideal-devices"}},
    {"NoSetup", {"--no-setup", "--recovery-pnp", "4", "--ideal-devices"}},
    {"NoVariables", {"--no-setup", "--no-recovery", "--ideal-devices"}},
    {"ShortSetup", {"--setup-size", "100", "--ideal-devices"}},
    {"LongSetup", {"--setup-size", "2000", "--pnp", "5", "--ideal-devices"}},
    {"SetupTooShortForTheOption", {"--setup-size", "818", "--ideal-devices"}},
    {"OldFirmware", {"--revision", "0x02", "--pnp", "3", "--ideal-devices"}},
};
INSTANTIATE_TEST_SUITE_P(Scenario, Agreement, testing::ValuesIn(Scenarios), support::CaseName{});

std::vector<AgreementCase> FaultCases() {
  static std::vector<std::string> names;
  std::vector<AgreementCase> cases;
  names.reserve(64);
  for (const scenario::FaultTableRun& run : scenario::FaultTableRuns()) {
    names.push_back(std::string(run.fault.name) + "Pnp" + run.pnp);
    std::vector<std::string> args = scenario::FaultArgs(run.fault.faults);
    args.insert(args.end(), {"--ideal-devices", "--pnp", run.pnp});
    cases.push_back({names.back().c_str(), args});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(FaultTable, Agreement, testing::ValuesIn(FaultCases()),
                         support::CaseName{});

// Each class of option byte (off, by stepping, either table forced, out of range) at each
// stepping's first revision ID and at the unknown ones on both sides.
std::vector<AgreementCase> OptionCases() {
  static std::vector<std::string> names;
  const unsigned options[] = {0, 3, 4, 5, 0xFF};
  const unsigned revisions[] = {0x00, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F};
  std::vector<AgreementCase> cases;
  names.reserve(std::size(options) * std::size(revisions));
  for (const unsigned pnp : options) {
    for (const unsigned revision : revisions) {
      char name[32];
      std::snprintf(name, sizeof name, "Pnp%uRevision%02X", pnp, revision);
      names.push_back(name);
      cases.push_back({names.back().c_str(),
                       {"--ideal-devices", "--pnp", std::to_string(pnp), "--revision",
                        std::to_string(revision)}});
    }
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(OptionByte, Agreement, testing::ValuesIn(OptionCases()),
                         support::CaseName{});

} // namespace
