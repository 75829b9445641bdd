// KorrinUsb.efi against the hosted USB build: the debug port's bytes too, and the CPU operations
// of the configuration ports' accesses (tests/support/ImageAgreement.h).
#include "tests/support/Cases.h"
#include "tests/support/FaultTable.h"
#include "tests/support/ImageAgreement.h"

namespace {

using support::AgreementCase;

// Boots the USB image and the hosted USB build with the same arguments and expects them to agree,
// over a few scenarios and the fault-table rows that apply to an image. The last test crosses over
// instead, running each image under the other build's tool and looking for the note about it.
const std::string Image = KORRIN_IMAGE_DRIVER_USB;

class UsbAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(UsbAgreement, ImageAndHostedBuildGiveTheSameBoot) {
  ASSERT_NO_FATAL_FAILURE(support::ExpectImageAgrees(Image, true, GetParam().args));
}

const AgreementCase Scenarios[] = {
    {"Default", {"--ideal-devices"}},
    {"DefaultTimed", {}},
    {"Q35", {"--board", "q35", "--ideal-devices"}},
    {"A0A1", {"--pnp", "4", "--ideal-devices"}},
    {"Disabled", {"--pnp", "0", "--ideal-devices"}},
    {"NoVariables", {"--no-setup", "--no-recovery", "--ideal-devices"}},
    // The controller as the earlier phase may leave it: unassigned, its block or base misaligned
    // (the register access's alignment assertion stops the boot).
    {"NoController", {"--ehci-base", "0", "--ideal-devices"}},
    {"MisalignedBlock", {"--usb-block-offset", "0xA2", "--ideal-devices"}},
    {"MisalignedBase", {"--ehci-base", "0x90000002", "--ideal-devices"}},
};
INSTANTIATE_TEST_SUITE_P(Scenario, UsbAgreement, testing::ValuesIn(Scenarios), support::CaseName{});

std::vector<AgreementCase> FaultCases() {
  // Static because the cases take c_str() pointers into these strings and are used after this
  // function has returned.
  static std::vector<std::string> names;
  std::vector<AgreementCase> cases;
  // The capacity must cover every name added: growing the vector would move the strings, and a
  // short string can hold its text inside the object, so earlier pointers would dangle.
  names.reserve(64);
  for (const scenario::FaultTableRun& run : scenario::FaultTableRuns()) {
    // Rows not marked for running under an image are left out.
    if (!run.fault.underImage) {
      continue;
    }
    names.push_back(std::string(run.fault.name) + "Pnp" + run.pnp);
    std::vector<std::string> args = scenario::FaultArgs(run.fault.faults);
    args.insert(args.end(), {"--ideal-devices", "--pnp", run.pnp});
    cases.push_back({names.back().c_str(), args});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(FaultTable, UsbAgreement, testing::ValuesIn(FaultCases()),
                         support::CaseName{});

// A built image under the other build's tool still boots, and the summary says which tool fits;
// a USB image that rightly leaves an unassigned controller alone gets no such note.
TEST(ImageOfTheOtherBuild, TheSummaryNamesTheToolThatFits) {
  const support::BootOutputs usbImageUnderPlainTool =
      support::RunWithOutputs(false, {"--ideal-devices", "--image", Image});
  EXPECT_EQ(usbImageUnderPlainTool.status, 0);
  EXPECT_NE(usbImageUnderPlainTool.err.find("note: the image sent output to the USB debug port"),
            std::string::npos)
      << usbImageUnderPlainTool.err;
  const support::BootOutputs plainImageUnderUsbTool =
      support::RunWithOutputs(true, {"--ideal-devices", "--image", KORRIN_IMAGE_DRIVER});
  EXPECT_EQ(plainImageUnderUsbTool.status, 0);
  EXPECT_NE(
      plainImageUnderUsbTool.summary["image"].value("note", "").find("korrin-sim is its tool"),
      std::string::npos)
      << plainImageUnderUsbTool.err;
  const support::BootOutputs noController =
      support::RunWithOutputs(true, {"--ideal-devices", "--ehci-base", "0", "--image", Image});
  EXPECT_EQ(noController.status, 0);
  EXPECT_EQ(noController.summary["image"]["note"], nullptr) << noController.err;
}

} // namespace
