// Microsecond delay counted on the ACPI power-management timer.
#pragma once

#include "src/Include/Uefi.h"

EFI_STATUS PmTimerInit();
uint32_t PmTimerRead();
void PmTimerWaitTicks(uint32_t Ticks);
uint64_t PmTimerDelayUs(uint64_t MicroSeconds);
