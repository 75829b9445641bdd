/*
 * Reads one byte from the LPC bridge's PCI Express configuration space and looks it up in a fixed
 * table of revision ranges.
 */
#include "src/Driver/SocStepping.h"

#include "src/Library/Base/PciDevices.h"
#include "src/Library/Base/RegisterAccess.h"

namespace {

constexpr uint64_t RevisionIdAddress =
    PciExpressAddress(LpcBridge, LpcBridgeRegisters::RevisionId::Offset);

struct SteppingRange {
  uint8_t FirstRevisionId;
  uint8_t LastRevisionId;
  int32_t Stepping;
};

// Two revision IDs per stepping; codes 2 and up all take the Bx table.
constexpr SteppingRange SteppingRanges[] = {
    {1, 2, SocSteppingA0}, {3, 4, SocSteppingA1}, {5, 6, 2}, {7, 8, 3}, {9, 10, 4},
    {11, 12, 5},           {13, 14, 6},
};

} // namespace

int32_t SocSteppingOf(uint8_t RevisionId) {
  // Both ends are inclusive: ID 4 falls in {3, 4} and gives SocSteppingA1, while 0 or 15 matches
  // no range.
  for (const SteppingRange& Range : SteppingRanges) {
    if (RevisionId >= Range.FirstRevisionId && RevisionId <= Range.LastRevisionId) {
      return Range.Stepping;
    }
  }
  return SocSteppingUnknown;
}

int32_t GetSocStepping() {
  return SocSteppingOf(MmioRead8(RevisionIdAddress));
}
