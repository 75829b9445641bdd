#include "model/devices/Uart16550.h"
#include "model/firmware/Firmware.h"
#include "model/machine/Machine.h"
#include "src/Library/Uefi/UefiGlobals.h"
#include "tests/support/Cases.h"
#include "tests/support/DefaultSettings.h"
#include "tests/support/UartStartUp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Compared byte for byte with the UART output, so the cut-off word and the CR LF ends must match
// what the module prints.
constexpr const char* kDisabledRun = "Config PnpSetting Start !!!\r\n"
                                     "Pnp setting is disabled. SkipConfi\r\n"
                                     "PnpSetting End !!!\r\n";

// A machine with only the UART, and firmware whose "Setup" disables the option, so a boot runs
// start-up and stops after the module entry's first decision.
struct Board {
  explicit Board(const sim::FirmwareOptions& options = {}) : firmware(options) {
    machine.Attach(uart);
    std::vector<uint8_t> setup(925, 0);
    firmware.SetVariable(u"Setup", sim::SetupVariableGuid, setup);
  }
  // True when the boot stopped at the assertion's breakpoint.
  bool Boot(EFI_HANDLE imageHandle) {
    // The breakpoint arrives as a C++ exception that unwinds out of the entry, so on a trap the
    // assignment never happens and status keeps its earlier value.
    try {
      status = KorrinImageEntry(imageHandle, firmware.SystemTable());
      return false;
    } catch (const sim::BreakpointTrap&) {
      return true;
    }
  }
  bool Boot() { return Boot(firmware.ImageHandle()); }
  // Assertion line numbers are the source's business, not the test's.
  std::string Text() const {
    // For example, "UefiGlobals.cpp(57)" becomes "UefiGlobals.cpp(N)".
    return std::regex_replace(uart.Transmitted(), std::regex(R"(\.cpp\(\d+\))"), ".cpp(N)");
  }

  sim::Machine machine;
  sim::Uart16550 uart{Settings::SerialPortBase};
  sim::Firmware firmware;
  // Starts as an error, so EfiSuccess after a boot can only come from the entry's return.
  EFI_STATUS status = EfiErrorBit;
};

TEST(ImageEntry, CapturesFirmwareReferencesThenRunsTheModuleEntry) {
  KORRIN_ASSUMES_DEFAULT_SETTINGS();
  Board board;
  board.machine.SetTracing(true);
  // Any non-null address that is not the firmware's HOB list will do; it is compared, never read.
  int staleHob = 0;
  mHobList = &staleHob;

  EXPECT_FALSE(board.Boot());

  EXPECT_EQ(board.status, EfiSuccess);
  EXPECT_EQ(gImageHandle, board.firmware.ImageHandle());
  EXPECT_EQ(gST, board.firmware.SystemTable());
  EXPECT_EQ(gBS, board.firmware.SystemTable()->BootServices);
  EXPECT_EQ(gRT, board.firmware.SystemTable()->RuntimeServices);
  EXPECT_EQ(mHobList, board.firmware.HobList());
  EXPECT_EQ(board.Text(), kDisabledRun);
  EXPECT_EQ(board.firmware.CallsFor(u"Setup"), 1u);

  // The timer constructor runs first and touches only memory-mapped configuration; the UART is
  // programmed next, before any text.
  const std::vector<sim::Access>& trace = board.machine.Trace();
  size_t firstIo = 0;
  // Stops at the end of the trace if there is no I/O access at all; the size check below then ends
  // the test before anything is indexed.
  while (firstIo < trace.size() && trace[firstIo].space != sim::Space::Io) {
    ++firstIo;
  }
  EXPECT_GT(firstIo, 0u);
  // ASSERT rather than EXPECT, because the next statement reads four entries from firstIo on.
  ASSERT_GE(trace.size(), firstIo + 4);
  const std::vector<std::string> init = {
      sim::FormatNamedAccess(trace[firstIo]), sim::FormatNamedAccess(trace[firstIo + 1]),
      sim::FormatNamedAccess(trace[firstIo + 2]), sim::FormatNamedAccess(trace[firstIo + 3])};
  EXPECT_EQ(init, support::kUartStartUp);
}

enum class Fault { None, NullImageHandle, NullBootServices, NullRuntimeServices };

struct StartUpCase {
  const char* name;
  Fault fault;
  sim::HobEntry hob;
  const char* text; // all the boot prints before it stops
};

// HobListNotFound prints two messages, the failed status and then the check on it. HobListNull has
// an entry whose pointer is null, so the lookup succeeds and the later mHobList check is the one
// that fires.
const StartUpCase kStartUpCases[] = {
    {"NullImageHandle", Fault::NullImageHandle, sim::HobEntry::Present,
     "ASSERT [Korrin] UefiGlobals.cpp(N): gImageHandle != ((void *) 0)\r\n"},
    {"NullBootServices", Fault::NullBootServices, sim::HobEntry::Present,
     "ASSERT [Korrin] UefiGlobals.cpp(N): gBS != ((void *) 0)\r\n"},
    {"NullRuntimeServices", Fault::NullRuntimeServices, sim::HobEntry::Present,
     "ASSERT [Korrin] UefiGlobals.cpp(N): gRT != ((void *) 0)\r\n"},
    {"HobListNotFound", Fault::None, sim::HobEntry::Missing,
     "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
     "ASSERT [Korrin] UefiGlobals.cpp(N): !EFI_ERROR (Status)\r\n"},
    {"HobListNull", Fault::None, sim::HobEntry::NullTable,
     "ASSERT [Korrin] UefiGlobals.cpp(N): mHobList != ((void *) 0)\r\n"},
};

class StartUpAssertion : public testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpAssertion, StopsAtTheBreakpointWithTheCheckText) {
  const StartUpCase& c = GetParam();
  sim::FirmwareOptions options;
  options.hobEntry = c.hob;
  Board board(options);
  EFI_SYSTEM_TABLE* table = board.firmware.SystemTable();
  EFI_HANDLE handle = board.firmware.ImageHandle();
  // The handle is an argument of Boot, while the service pointers are cleared in the firmware's
  // own table, which Boot passes on.
  switch (c.fault) {
  case Fault::NullImageHandle:
    handle = nullptr;
    break;
  case Fault::NullBootServices:
    table->BootServices = nullptr;
    break;
  case Fault::NullRuntimeServices:
    table->RuntimeServices = nullptr;
    break;
  case Fault::None:
    break;
  }

  EXPECT_TRUE(board.Boot(handle));
  EXPECT_EQ(board.Text(), c.text);
  // No variable call means that the boot stopped before the module entry read "Setup".
  EXPECT_EQ(board.firmware.VariableCalls().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, StartUpAssertion, testing::ValuesIn(kStartUpCases),
                         support::CaseName{});

// Works on a copy, so the caller's GUID stays intact. byte must be 0 to 15; one flipped bit is
// enough to make the GUIDs differ.
EFI_GUID WithByteFlipped(EFI_GUID guid, size_t byte) {
  auto* bytes = reinterpret_cast<uint8_t*>(&guid);
  bytes[byte] ^= 0x01;
  return guid;
}

struct HobSearchCase {
  const char* name;
  std::vector<EFI_GUID> guids; // entry i points at slot i
  int expectedSlot;            // -1: not found
};

// The near misses catch a comparison that covers too little: in LastByteDiffers, one that looked
// at 15 bytes would take slot 0 instead of slot 1.
const HobSearchCase kHobSearchCases[] = {
    {"OnlyEntry", {sim::HobListGuid}, 0},
    {"FirstOfTwoMatches", {sim::SetupVariableGuid, sim::HobListGuid, sim::HobListGuid}, 1},
    {"LastByteDiffers", {WithByteFlipped(sim::HobListGuid, 15), sim::HobListGuid}, 1},
    {"FirstByteDiffers", {WithByteFlipped(sim::HobListGuid, 0)}, -1},
    {"EmptyTable", {}, -1},
};

class HobListSearch : public testing::TestWithParam<HobSearchCase> {};

TEST_P(HobListSearch, TakesTheFirstEntryMatchingAllSixteenBytes) {
  const HobSearchCase& c = GetParam();
  Board board;
  // Only the addresses matter, to tell which entry was taken. A case may list at most four GUIDs.
  uint64_t slots[4] = {};
  std::vector<EFI_CONFIGURATION_TABLE> entries;
  for (size_t i = 0; i < c.guids.size(); ++i) {
    entries.push_back({c.guids[i], &slots[i]});
  }
  EFI_SYSTEM_TABLE* table = board.firmware.SystemTable();
  // Replaces the firmware's own table; entries and slots must stay alive until Boot returns.
  table->NumberOfTableEntries = entries.size();
  table->ConfigurationTable = entries.data();
  int staleHob = 0;
  mHobList = &staleHob;

  const bool trapped = board.Boot();

  if (c.expectedSlot < 0) {
    EXPECT_TRUE(trapped);
    // Null rather than the stale address: the entry must clear mHobList even when the search
    // fails.
    EXPECT_EQ(mHobList, nullptr);
    EXPECT_EQ(board.Text(), "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
                            "ASSERT [Korrin] UefiGlobals.cpp(N): !EFI_ERROR (Status)\r\n");
  } else {
    EXPECT_FALSE(trapped);
    EXPECT_EQ(mHobList, &slots[c.expectedSlot]);
    EXPECT_EQ(board.Text(), kDisabledRun);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, HobListSearch, testing::ValuesIn(kHobSearchCases),
                         support::CaseName{});

} // namespace
