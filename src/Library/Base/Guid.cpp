/*
 * Compares two GUIDs byte by byte over their full size and stops at the first difference.
 */
#include "src/Include/Uefi.h"

bool GuidEqual(const EFI_GUID& A, const EFI_GUID& B) {
  const uint8_t* Left = reinterpret_cast<const uint8_t*>(&A);
  const uint8_t* Right = reinterpret_cast<const uint8_t*>(&B);
  for (size_t Index = 0; Index < sizeof(EFI_GUID); Index++) {
    if (Left[Index] != Right[Index]) {
      return false;
    }
  }
  return true;
}
