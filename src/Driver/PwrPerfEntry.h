// The module entry: reads the configuration option, picks a table and programs it.
#pragma once

// PwrPerfEntryPoint (success on every path that returns) is declared in ModuleEntry.h, where the
// image entry finds it without including the driver.
#include "src/Include/ModuleEntry.h"

// Runs the pass over the table the entry selected; nothing before a selection.
void ProgramPwrPerfTable();
