// The programming pass: each record a read-modify-write of one field through the mailbox, then
// a read-back of that field, reported on the debug console.
#pragma once

#include "Driver/PwrPerfTables.h"

#include <stdint.h>

// Applies Count records in order. ProgramPwrPerfTable hands it the selected table; tests hand
// it small tables of their own.
void ProgramPwrPerfRecords(const PwrPerfRegisterEntry* Records, uint32_t Count);
