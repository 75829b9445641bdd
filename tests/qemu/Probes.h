// Marker lines that show the boot test what the real machine and CPU answer, where the model
// can only assume: the SoC's register addresses on q35, and the seam's own instructions.
#pragma once

#include "tests/qemu/LoaderUefi.h"

void ProbeMachine();
void ProbeSeam(EFI_SYSTEM_TABLE* SystemTable);
