// Firmware references captured at start-up, before the module entry runs.
#pragma once

#include "src/Include/Uefi.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE* gST;
extern EFI_BOOT_SERVICES* gBS;
extern EFI_RUNTIME_SERVICES* gRT;
extern void* mHobList;

// The start-up constructors that fill them; each returns a status for the start-up loop.
EFI_STATUS CaptureBootServicesConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS CaptureRuntimeServicesConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
EFI_STATUS HobListConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
