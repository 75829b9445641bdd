// Debug text through the EHCI controller's debug port, using the handle an earlier boot phase left.
#pragma once

#include "Uefi.h"

EFI_STATUS UsbDbgInit();
uint64_t UsbDbgWrite(const uint8_t* Buffer, uint64_t NumberOfBytes);
