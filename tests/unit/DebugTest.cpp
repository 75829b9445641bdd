#include "src/Library/Debug/Debug.h"

#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What reaches the serial line, and whether the CPU stopped at the breakpoint afterwards.
class DebugTest : public ::testing::Test {
protected:
  DebugTest() {
    mMachine.Attach(mUart);
    mMachine.SetTracing(true);
  }

  // Text sent since the last call.
  std::string Sent() {
    const std::string& All = mUart.Transmitted();
    std::string Text = All.substr(mSeen);
    mSeen = All.size();
    return Text;
  }
  // A trace that ends in int3 also shows the text went out first, as no access follows the
  // breakpoint.
  bool StoppedAtBreakpointLast() const {
    return !mMachine.Trace().empty() && sim::FormatAccess(mMachine.Trace().back()) == "cpu int3";
  }

  sim::Machine mMachine;
  sim::Uart16550 mUart{Settings::SerialPortBase};
  size_t mSeen = 0;
};

TEST_F(DebugTest, PrintsOnlyLevelsInThePrintMask) {
  struct Case {
    uint32_t Level;
    bool Printed;
  };
  // Level zero selects nothing, and 0x40000001 shows that setting two bits does not help when
  // neither is in the mask.
  const Case Cases[] = {
      {DebugLevelError, true}, {0x00000040, true},  {0x00080000, true},
      {0x00000002, true},      {0x00000001, false}, {0x00000008, false},
      {0x00400000, false},     {0x00000000, false}, {0x40000001, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "level 0x" << C.Level);
    DebugPrint(C.Level, "level %x\n", C.Level);
    char Expected[32];
    // DebugPrint writes %x in capitals and a newline as CR LF, so level 0x00080000 is expected as
    // "level 80000" and CR LF.
    std::snprintf(Expected, sizeof(Expected), "level %X\r\n", C.Level);
    EXPECT_EQ(Sent(), C.Printed ? Expected : "");
  }
}

TEST_F(DebugTest, PrintSendsTheFormattedTextWithoutTerminator) {
  DebugPrint(DebugLevelError, "Field[%2d:%2d] %a %r\n", 22, 9, "on", EfiTimeout);
  EXPECT_EQ(Sent(), "Field[22: 9] on Time out\r\n");
}

TEST_F(DebugTest, PrintIsCutAtItsBuffer) {
  const std::string Long(300, 'z');
  DebugPrint(DebugLevelError, "%a\n", Long.c_str());
  // Of the 301 formatted characters only the first 255 go out, so the line end is lost too.
  EXPECT_EQ(Sent(), std::string(255, 'z'));
}

TEST_F(DebugTest, AssertionPrintsItsLineThenStopsAtTheBreakpoint) {
  EXPECT_THROW(DebugAssert("Probe.cpp", 42, "Value != 0"), sim::BreakpointTrap);
  EXPECT_EQ(Sent(), "ASSERT [Korrin] Probe.cpp(42): Value != 0\r\n");
  EXPECT_TRUE(StoppedAtBreakpointLast());
}

TEST_F(DebugTest, AssertMacrosNameTheFileLineAndText) {
  volatile int Zero = 0;
  // Must stay directly above its assertion, as the + 1 counts on it.
  const int TextLine = __LINE__ + 1;
  EXPECT_THROW(KORRIN_ASSERT_TEXT(Zero != 0, "Zero is never zero"), sim::BreakpointTrap);
  const int ExprLine = __LINE__ + 1;
  EXPECT_THROW(KORRIN_ASSERT(Zero != 0), sim::BreakpointTrap);
  EXPECT_EQ(Sent(), "ASSERT [Korrin] DebugTest.cpp(" + std::to_string(TextLine) +
                        "): Zero is never zero\r\n"
                        "ASSERT [Korrin] DebugTest.cpp(" +
                        std::to_string(ExprLine) + "): Zero != 0\r\n");

  KORRIN_ASSERT(Zero == 0);
  EXPECT_EQ(Sent(), "");
}

TEST_F(DebugTest, FailedStatusAssertionFiresOnErrorsOnly) {
  struct Case {
    EFI_STATUS Status;
    const char* Name; // empty: nothing happens
  };
  // The last status has no name, so it prints as eight hex digits without the error bit: 40 is
  // 00000028.
  const Case Cases[] = {
      {EfiSuccess, ""},
      {2, ""}, // a warning is not a failure
      {EfiNotFound, "Not Found"},
      {EfiIncompatibleVersion, "Incompatible Version"},
      {EfiErrorBit | 40, "00000028"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Sent();
    mMachine.ClearTrace();
    const std::string Name = C.Name;
    // The macro whose line number gets printed sits two lines down, past the try.
    const int Line = __LINE__ + 2;
    try {
      KORRIN_ASSERT_STATUS(C.Status);
      EXPECT_TRUE(Name.empty()) << "no breakpoint";
    } catch (const sim::BreakpointTrap&) {
      EXPECT_FALSE(Name.empty()) << "unexpected breakpoint";
    }
    if (Name.empty()) {
      EXPECT_EQ(Sent(), "");
      EXPECT_TRUE(mMachine.Trace().empty());
    } else {
      EXPECT_EQ(Sent(), "\r\nASSERT_EFI_ERROR (Status = " + Name +
                            ")\r\n"
                            "ASSERT [Korrin] DebugTest.cpp(" +
                            std::to_string(Line) + "): !EFI_ERROR (Status)\r\n");
      EXPECT_TRUE(StoppedAtBreakpointLast());
    }
  }
}

} // namespace
