// The module entry: defined by the driver, called by the image entry once the library
// constructors have run. Declared here so the entry reaches it without including the driver.
#pragma once

#include "src/Include/Uefi.h"

// Its status is the image's.
EFI_STATUS PwrPerfEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
