/*
 * Copies the image handle, the firmware's table pointers and the HOB list address into globals.
 * CaptureBootServicesConstructor has to run before HobListConstructor, because the table search
 * goes through gST and not through a parameter. The constructors return success even when a check
 * fails, so a problem shows only through the asserts.
 */
#include "src/Library/Uefi/UefiGlobals.h"

#include "src/Library/Debug/Debug.h"

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE* gST = nullptr;
EFI_BOOT_SERVICES* gBS = nullptr;
EFI_RUNTIME_SERVICES* gRT = nullptr;
void* mHobList = nullptr;

namespace {

constexpr EFI_GUID HobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// First entry of the configuration table whose vendor GUID matches.
[[nodiscard]] EFI_STATUS FindConfigurationTable(const EFI_GUID& Guid, void** Table) {
  // With zero entries or no match, *Table is left as the caller set it.
  for (uint64_t Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (GuidEqual(gST->ConfigurationTable[Index].VendorGuid, Guid)) {
      *Table = gST->ConfigurationTable[Index].VendorTable;
      return EfiSuccess;
    }
  }
  return EfiNotFound;
}

} // namespace

EFI_STATUS CaptureBootServicesConstructor(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  gImageHandle = ImageHandle;
  KORRIN_ASSERT_TEXT(gImageHandle != nullptr, "gImageHandle != ((void *) 0)");
  gST = SystemTable;
  KORRIN_ASSERT_TEXT(gST != nullptr, "gST != ((void *) 0)");
  gBS = SystemTable->BootServices;
  KORRIN_ASSERT_TEXT(gBS != nullptr, "gBS != ((void *) 0)");
  return EfiSuccess;
}

EFI_STATUS CaptureRuntimeServicesConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  gRT = SystemTable->RuntimeServices;
  KORRIN_ASSERT_TEXT(gRT != nullptr, "gRT != ((void *) 0)");
  return EfiSuccess;
}

EFI_STATUS HobListConstructor(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // A previous boot in the same process must not leave its list behind.
  mHobList = nullptr;
  // When the table is absent mHobList stays null, so both conditions below fail, yet start-up
  // still gets success.
  const EFI_STATUS Status = FindConfigurationTable(HobListGuid, &mHobList);
  KORRIN_ASSERT_STATUS(Status);
  KORRIN_ASSERT_TEXT(mHobList != nullptr, "mHobList != ((void *) 0)");
  return EfiSuccess;
}
