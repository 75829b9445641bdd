// The image entry: revision check, the library constructors in order, then the module entry.
#include "src/Include/BuildSettings.h"
#include "src/Include/ModuleEntry.h"
#include "src/Library/Console/DebugConsole.h"
#include "src/Library/Debug/Debug.h"
#include "src/Library/Timer/AcpiTimer.h"
#include "src/Library/Uefi/UefiGlobals.h"

namespace {

using LibraryConstructor = EFI_STATUS (*)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

EFI_STATUS TimerConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  return PmTimerInit();
}

EFI_STATUS DebugConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  return DebugConsoleInit();
}

EFI_STATUS EmptyConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  return EfiSuccess;
}

constexpr LibraryConstructor Constructors[] = {
    TimerConstructor,
    DebugConstructor,
    CaptureBootServicesConstructor,
    CaptureRuntimeServicesConstructor,
    EmptyConstructor,
    HobListConstructor,
};

// The driver keeps nothing resident, so it registers no unload handler.
static_assert(Settings::UnloadImageCount == 0, "an unload handler would be registered here");

} // namespace

extern "C" EFI_STATUS EFIAPI KorrinImageEntry(EFI_HANDLE ImageHandle,
                                              EFI_SYSTEM_TABLE* SystemTable) {
  if (SystemTable->Hdr.Revision < Settings::MinimumFirmwareRevision) {
    return EfiIncompatibleVersion;
  }

  // A failing constructor is reported and start-up goes on.
  for (const LibraryConstructor Constructor : Constructors) {
    const EFI_STATUS Status = Constructor(ImageHandle, SystemTable);
    KORRIN_ASSERT_STATUS(Status);
  }

  // Its status is the image's; there are no destructors to run on an error.
  return PwrPerfEntryPoint(ImageHandle, SystemTable);
}
