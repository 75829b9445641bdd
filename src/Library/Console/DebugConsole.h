// Routing of debug text: the UART first, then the USB debug port when the build enables it.
#pragma once

#include "src/Include/Uefi.h"

EFI_STATUS DebugConsoleInit();
uint64_t DebugConsoleWrite(const uint8_t* Buffer, uint64_t NumberOfBytes);
