#include "src/Driver/PwrPerfEntry.h"

#include "src/Driver/PwrPerfProgram.h"
#include "src/Driver/PwrPerfTables.h"
#include "src/Driver/SetupVariable.h"
#include "src/Driver/SocStepping.h"
#include "src/Library/Debug/Debug.h"
#include "src/Library/Uefi/UefiGlobals.h"

namespace {

// GetVariable takes mutable arguments.
CHAR16 mSetupName[] = u"Setup";
CHAR16 mSetupRecoveryName[] = u"SetupRecovery";
EFI_GUID mSetupGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

// Set together by the entry; a pass before any selection does nothing.
const PwrPerfRegisterEntry* mPwrPerfTable = PwrPerfTableA0A1;
uint32_t mPwrPerfTableSize = 0;

void SelectA0A1Table() {
  DebugPrint(DebugLevelError, "A0/A1 PNP Power & Performance table\n");
  mPwrPerfTable = PwrPerfTableA0A1;
  mPwrPerfTableSize = PwrPerfTableA0A1Count;
}

void SelectBxTable() {
  DebugPrint(DebugLevelError, "Bx PNP Power & Performance table\n");
  mPwrPerfTable = PwrPerfTableBx;
  mPwrPerfTableSize = PwrPerfTableBxCount;
}

// "Setup" when it reads whole, else "SetupRecovery" into the same buffer.
void ReadConfiguration(uint8_t* Buffer) {
  uint64_t DataSize = SetupVariableSize;
  EFI_STATUS Status = gRT->GetVariable(mSetupName, &mSetupGuid, nullptr, &DataSize, Buffer);
  if (!EfiIsError(Status) && DataSize == SetupVariableSize) {
    return;
  }
  DataSize = SetupVariableSize;
  Status = gRT->GetVariable(mSetupRecoveryName, &mSetupGuid, nullptr, &DataSize, Buffer);
  KORRIN_ASSERT_STATUS(Status);
}

} // namespace

void ProgramPwrPerfTable() {
  DebugPrint(DebugLevelError, "Korrin Power & Performance\n");
  ProgramPwrPerfRecords(mPwrPerfTable, mPwrPerfTableSize);
}

EFI_STATUS PwrPerfEntryPoint(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  DebugPrint(DebugLevelError, "Config PnpSetting Start !!!\n");

  // Cleared first: a run that goes on past a failed read, or a short one, must find the option
  // disabled rather than whatever the stack held.
  uint8_t Configuration[SetupVariableSize] = {};
  ReadConfiguration(Configuration);

  switch (Configuration[PnpSettingOffset]) {
  case PnpSettingAuto: {
    const int32_t Stepping = GetSocStepping();
    if (SocSteppingTakesA0A1Table(Stepping)) {
      SelectA0A1Table();
    } else {
      SelectBxTable();
    }
    break;
  }
  case PnpSettingA0A1:
    SelectA0A1Table();
    break;
  case PnpSettingBx:
    SelectBxTable();
    break;
  default:
    DebugPrint(DebugLevelError, "Pnp setting is disabled. SkipConfi\nPnpSetting End !!!\n");
    return EfiSuccess;
  }

  ProgramPwrPerfTable();

  DebugPrint(DebugLevelError, "Config PnpSetting End !!!\n");
  return EfiSuccess;
}
