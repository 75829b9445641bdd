// A build whose assertions print and return: the boot goes on past each failed check.
#include "model/board/Board.h"
#include "model/board/Boot.h"
#include "tests/support/Cases.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <string>

namespace {

constexpr const char* kStart = "Config PnpSetting Start !!!\r\n";
constexpr const char* kDisabled = "Pnp setting is disabled. SkipConfi\r\nPnpSetting End !!!\r\n";
constexpr const char* kRecoveryFailed =
    "\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
    "ASSERT [Korrin] PwrPerfEntry.cpp(N): !EFI_ERROR (Status)\r\n";

struct ContinuedCase {
  const char* name;
  std::function<void(sim::BoardConfig&)> board;
  std::string text; // up to the first register line, or all of it
  unsigned registerLines;
};

const ContinuedCase kContinuedCases[] = {
    // The cleared buffer reads as disabled: no option byte from stale memory.
    {"BothVariablesMissing",
     [](sim::BoardConfig& b) {
       b.setup.present = false;
       b.recovery.present = false;
     },
     std::string(kStart) + kRecoveryFailed + kDisabled, 0},
    // A short "Setup" filled the byte before the failed recovery; the run uses it.
    {"ShortSetupThenRecoveryMissing",
     [](sim::BoardConfig& b) {
       b.setup.size = 900;
       b.setup.pnp = 4;
       b.recovery.present = false;
     },
     std::string(kStart) + kRecoveryFailed + "A0/A1 PNP Power & Performance table\r\n" +
         "Korrin Power & Performance\r\n",
     172},
    // A failed search reports both checks, then the module entry runs as usual.
    {"HobListMissing",
     [](sim::BoardConfig& b) {
       b.firmware.hobEntry = sim::HobEntry::Missing;
       b.setup.pnp = 0;
     },
     std::string("\r\nASSERT_EFI_ERROR (Status = Not Found)\r\n"
                 "ASSERT [Korrin] UefiGlobals.cpp(N): !EFI_ERROR (Status)\r\n"
                 "ASSERT [Korrin] UefiGlobals.cpp(N): mHobList != ((void *) 0)\r\n") +
         kStart + kDisabled,
     0},
};

class ContinuedAssertion : public testing::TestWithParam<ContinuedCase> {};

TEST_P(ContinuedAssertion, PrintsTheCheckAndCarriesOn) {
  const ContinuedCase& c = GetParam();
  sim::BoardConfig config;
  c.board(config);

  const sim::BootResult result = sim::Boot(config);

  EXPECT_FALSE(result.trapped);
  EXPECT_EQ(result.status, EfiSuccess);
  const std::string text =
      std::regex_replace(result.uart, std::regex(R"(\.cpp\(\d+\))"), ".cpp(N)");
  const std::string line = "Output PwrPerf Register:";
  EXPECT_EQ(text.substr(0, text.find(line)), c.text);
  size_t lines = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, c.registerLines);
  // Three accesses per mailbox operation, three operations per record.
  EXPECT_EQ(result.mailboxAccesses, 9u * c.registerLines);
}

INSTANTIATE_TEST_SUITE_P(Boots, ContinuedAssertion, testing::ValuesIn(kContinuedCases),
                         support::CaseName{});

} // namespace
