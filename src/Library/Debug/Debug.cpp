#include "src/Library/Debug/Debug.h"

#include "src/Include/Hardware.h"
#include "src/Library/Console/DebugConsole.h"

namespace {

constexpr size_t MessageBufferSize = 256;
constexpr char ModuleName[] = "Korrin";
// Checked like any debug print: module, file, line, expression.
constexpr FormatString<const char*, const char*, uint32_t, const char*> AssertFormat =
    "ASSERT [%a] %a(%d): %a\n";

void WriteText(const char* Text, size_t Length) {
  DebugConsoleWrite(reinterpret_cast<const uint8_t*>(Text), Length);
}

} // namespace

void DebugPrintArgs(uint32_t Level, const char* Format, const FormatArg* Args, size_t ArgCount) {
  if (!DebugPrintEnabled(Level)) {
    return;
  }
  char Buffer[MessageBufferSize];
  const size_t Length = FormatText(Buffer, sizeof(Buffer), Format, Args, ArgCount);
  WriteText(Buffer, Length);
}

void DebugAssert(const char* FileName, uint64_t LineNumber, const char* Description) {
  if (!DebugAssertEnabled()) {
    return;
  }
  const FormatArg Args[] = {
      MakeFormatArg(ModuleName),
      MakeFormatArg(FileName),
      MakeFormatArg(static_cast<uint32_t>(LineNumber)),
      MakeFormatArg(Description),
  };
  char Buffer[MessageBufferSize];
  const size_t Length =
      FormatText(Buffer, sizeof(Buffer), AssertFormat.Text, Args, sizeof(Args) / sizeof(Args[0]));
  // Written whatever the print settings say: an assertion is never filtered.
  WriteText(Buffer, Length);

  if ((Settings::DebugPropertyMask & DebugPropertyAssertBreakpoint) != 0) {
    HwCpuBreakpoint();
  } else if ((Settings::DebugPropertyMask & DebugPropertyAssertDeadloop) != 0) {
    // A debugger clears this to step out of the loop.
    volatile bool Hold = true;
    while (Hold) {
    }
  }
}
