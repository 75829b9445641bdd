// Names of the status codes as debug text shows them.
#pragma once

#include "src/Include/Uefi.h"

// The name of Status, or null when it has none (the caller prints it as a number).
const char* StatusName(EFI_STATUS Status);
