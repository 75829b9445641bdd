// The assertion interface every layer may use, the lowest included. The macros call DebugAssert,
// declared here and defined by the debug library above the console, so code below the console
// asserts without including anything above it: the link joins them.
#pragma once

#include <stdint.h>

#include "src/Include/BuildSettings.h"

constexpr uint8_t DebugPropertyAssertEnabled = 0x01;
constexpr uint8_t DebugPropertyAssertBreakpoint = 0x10;
constexpr uint8_t DebugPropertyAssertDeadloop = 0x20;

constexpr bool DebugAssertEnabled() {
  return (Settings::DebugPropertyMask & DebugPropertyAssertEnabled) != 0;
}

// Reports the failed expression, then stops at a breakpoint trap or waits in a loop a debugger can
// leave, as the debug property mask says; returns otherwise.
void DebugAssert(const char* FileName, uint64_t LineNumber, const char* Description);

#define KORRIN_ASSERT_TEXT(Expr, Text)                                                             \
  do {                                                                                             \
    if (DebugAssertEnabled() && !(Expr)) {                                                         \
      DebugAssert(__FILE_NAME__, __LINE__, Text);                                                  \
    }                                                                                              \
  } while (false)

#define KORRIN_ASSERT(Expr) KORRIN_ASSERT_TEXT(Expr, #Expr)
