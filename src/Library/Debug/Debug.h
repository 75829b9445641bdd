// Debug print, and the failed-status assertion built on it: the reporting the layers above the
// console use. Text is formatted here, then handed to DebugConsoleWrite; plain assertions come
// from DebugAssert.h, whose DebugAssert this library defines.
#pragma once

#include "src/Include/BuildSettings.h"
#include "src/Include/DebugAssert.h"
#include "src/Include/Uefi.h"
#include "src/Library/Base/FormatString.h"
#include "src/Library/Base/FormatText.h"

constexpr uint32_t DebugLevelError = 0x80000000;

constexpr uint8_t DebugPropertyPrintEnabled = 0x02;

constexpr bool DebugPrintEnabled(uint32_t Level) {
  return (Settings::DebugPropertyMask & DebugPropertyPrintEnabled) != 0 &&
         (Level & Settings::FixedPrintLevelMask) != 0 && (Level & Settings::PrintLevelMask) != 0;
}

// Format is a checked format's text, whose directives match the arguments.
void DebugPrintArgs(uint32_t Level, const char* Format, const FormatArg* Args, size_t ArgCount);

template <typename... Args>
void DebugPrint(uint32_t Level, CheckedFormat<Args...> Format, Args... Arguments) {
  const FormatArg Packed[sizeof...(Args) + 1] = {MakeFormatArg(Arguments)...,
                                                 FormatArg{FormatArgKind::Invalid, {0}}};
  DebugPrintArgs(Level, Format.Text, Packed, sizeof...(Args));
}

#define KORRIN_ASSERT_STATUS(StatusExpr)                                                           \
  do {                                                                                             \
    if (DebugAssertEnabled()) {                                                                    \
      const EFI_STATUS AssertedStatus_ = (StatusExpr);                                             \
      if (EfiIsError(AssertedStatus_)) {                                                           \
        DebugPrint(DebugLevelError, "\nASSERT_EFI_ERROR (Status = %r)\n", AssertedStatus_);        \
        DebugAssert(__FILE_NAME__, __LINE__, "!EFI_ERROR (Status)");                               \
      }                                                                                            \
    }                                                                                              \
  } while (false)
