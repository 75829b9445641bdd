// The module entry: reads the configuration option, picks a table and programs it.
#pragma once

#include "Uefi.h"

// Success on every path that returns.
EFI_STATUS PwrPerfEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

// Runs the pass over the table the entry selected; nothing before a selection.
void ProgramPwrPerfTable();
