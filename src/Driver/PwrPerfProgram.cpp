/*
 * Programs a table's records one after another, so records sharing a register build on each
 * other's result.
 */
#include "src/Driver/PwrPerfProgram.h"

#include "src/Driver/MsgBus.h"
#include "src/Library/Debug/Debug.h"

namespace {

// The bit numbers are not looked at.
bool IsEmptyRecord(const PwrPerfRegisterEntry& Record) {
  return Record.Port == 0 && Record.Offset == 0 && Record.Value == 0;
}

void ProgramRecord(const PwrPerfRegisterEntry& Record) {
  const uint32_t Mask = PwrPerfFieldMask(Record.HighBit, Record.LowBit);

  // For bits 6 to 0 and value 0xC, the mask is 0x7F and 0x80004000 becomes 0x8000400C.
  uint32_t Data = MsgBusRead32(Record.Port, Record.Offset);
  // Value goes in unmasked: the tables keep it inside its field.
  Data = (Data & ~Mask) | (Record.Value << Record.LowBit);
  MsgBusWrite32(Record.Port, Record.Offset, Data);

  // Read again so that the report shows what the register holds, not what was sent.
  uint32_t Result = MsgBusRead32(Record.Port, Record.Offset);
  Result = (Result & Mask) >> Record.LowBit;

  DebugPrint(DebugLevelError,
             "Output PwrPerf Register: PortID: 0x%x, Offset:0x%x, Field[%2d:%2d], Value:%8x. "
             "Result:%8x\n",
             uint32_t{Record.Port}, Record.Offset, int32_t{Record.HighBit}, int32_t{Record.LowBit},
             Record.Value, Result);
}

} // namespace

void ProgramPwrPerfRecords(const PwrPerfRegisterEntry* Records, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; Index++) {
    if (IsEmptyRecord(Records[Index])) {
      continue;
    }
    ProgramRecord(Records[Index]);
  }
}
