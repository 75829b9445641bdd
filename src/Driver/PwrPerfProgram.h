// The programming pass: each record a read-modify-write of one field through the mailbox, then
// a read-back of that field, reported on the debug console.
#pragma once

#include "src/Driver/PwrPerfTables.h"

#include <stdint.h>

// Bits LowBit..HighBit set, one at a time; empty when LowBit > HighBit. The tools show the same
// mask for each record.
constexpr uint32_t PwrPerfFieldMask(uint8_t HighBit, uint8_t LowBit) {
  constexpr uint32_t MaxBitNumber = 31;
  uint32_t Mask = 0;
  for (uint32_t Bit = LowBit; Bit <= HighBit && Bit <= MaxBitNumber; Bit++) {
    Mask |= uint32_t{1} << Bit;
  }
  return Mask;
}

// Applies Count records in order. ProgramPwrPerfTable hands it the selected table; tests hand
// it small tables of their own.
void ProgramPwrPerfRecords(const PwrPerfRegisterEntry* Records, uint32_t Count);
