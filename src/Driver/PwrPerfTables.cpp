// Build-time checks of the two tables: a mistyped record fails the build, not a boot.
#include "src/Driver/PwrPerfTables.h"

namespace {

using Entry = PwrPerfRegisterEntry;

constexpr uint32_t MaxBitNumber = 31;

constexpr bool SameRecord(const Entry& A, const Entry& B) {
  return A.Port == B.Port && A.Offset == B.Offset && A.HighBit == B.HighBit &&
         A.LowBit == B.LowBit && A.Value == B.Value;
}

constexpr bool SameRegister(const Entry& A, const Entry& B) {
  return A.Port == B.Port && A.Offset == B.Offset;
}

// The pass ORs Value in unmasked and skips all-zero records, so each record must keep its
// value inside its field and name something.
constexpr bool RecordValid(const Entry& Record) {
  if (Record.LowBit > Record.HighBit || Record.HighBit > MaxBitNumber) {
    return false;
  }
  const uint32_t Width = Record.HighBit - Record.LowBit + 1u;
  if (Width <= MaxBitNumber && uint64_t{Record.Value} >= (uint64_t{1} << Width)) {
    return false;
  }
  return Record.Port != 0 || Record.Offset != 0 || Record.Value != 0;
}

constexpr bool AllRecordsValid(const Entry* Table, uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; Index++) {
    if (!RecordValid(Table[Index])) {
      return false;
    }
  }
  return true;
}

constexpr uint32_t RecordsOfPort(const Entry* Table, uint32_t Count, uint8_t Port) {
  uint32_t Records = 0;
  for (uint32_t Index = 0; Index < Count; Index++) {
    Records += Table[Index].Port == Port ? 1u : 0u;
  }
  return Records;
}

// A register is a run of records with equal port and offset.
constexpr uint32_t Registers(const Entry* Table, uint32_t Count) {
  uint32_t Runs = 0;
  for (uint32_t Index = 0; Index < Count; Index++) {
    Runs += (Index == 0 || !SameRegister(Table[Index - 1], Table[Index])) ? 1u : 0u;
  }
  return Runs;
}

// Every run starts a register not seen before: no register comes back after another.
constexpr bool RegistersStayTogether(const Entry* Table, uint32_t Count) {
  for (uint32_t Index = 1; Index < Count; Index++) {
    if (SameRegister(Table[Index - 1], Table[Index])) {
      continue;
    }
    for (uint32_t Earlier = 0; Earlier < Index; Earlier++) {
      if (SameRegister(Table[Earlier], Table[Index])) {
        return false;
      }
    }
  }
  return true;
}

constexpr bool SameRange(const Entry* A, uint32_t AStart, const Entry* B, uint32_t BStart,
                         uint32_t Count) {
  for (uint32_t Index = 0; Index < Count; Index++) {
    if (!SameRecord(A[AStart + Index], B[BStart + Index])) {
      return false;
    }
  }
  return true;
}

constexpr uint32_t A0A1Records = 172;
constexpr uint32_t BxRecords = 233;
constexpr uint32_t BxExtraRecords = 61;

const auto& A0A1 = PwrPerfTableA0A1;
const auto& Bx = PwrPerfTableBx;

static_assert(PwrPerfTableA0A1Count == A0A1Records);
static_assert(PwrPerfTableBxCount == BxRecords);
static_assert(AllRecordsValid(A0A1, PwrPerfTableA0A1Count));
static_assert(AllRecordsValid(Bx, PwrPerfTableBxCount));
static_assert(Registers(A0A1, PwrPerfTableA0A1Count) == 36);
static_assert(Registers(Bx, PwrPerfTableBxCount) == 53);
static_assert(RegistersStayTogether(A0A1, PwrPerfTableA0A1Count));
static_assert(RegistersStayTogether(Bx, PwrPerfTableBxCount));

struct PortRecords {
  uint8_t Port;
  uint32_t A0A1;
  uint32_t Bx;
};

constexpr PortRecords RecordsPerPort[] = {
    {0x00, 29, 29}, {0x02, 40, 40}, {0x03, 93, 93}, {0x04, 0, 2}, {0x44, 0, 8}, {0x45, 1, 1},
    {0x46, 1, 1},   {0x47, 1, 1},   {0x48, 0, 1},   {0x55, 3, 3}, {0x58, 3, 9}, {0x59, 0, 6},
    {0x5A, 0, 14},  {0x63, 0, 7},   {0xA0, 0, 6},   {0xA2, 1, 1}, {0xA8, 0, 1}, {0xA9, 0, 10},
};

constexpr bool PortCountsMatch() {
  uint32_t A0A1Total = 0;
  uint32_t BxTotal = 0;
  for (const PortRecords& Expected : RecordsPerPort) {
    if (RecordsOfPort(A0A1, PwrPerfTableA0A1Count, Expected.Port) != Expected.A0A1 ||
        RecordsOfPort(Bx, PwrPerfTableBxCount, Expected.Port) != Expected.Bx) {
      return false;
    }
    A0A1Total += Expected.A0A1;
    BxTotal += Expected.Bx;
  }
  // No port outside the list.
  return A0A1Total == PwrPerfTableA0A1Count && BxTotal == PwrPerfTableBxCount;
}
static_assert(PortCountsMatch());

// Bx is A0/A1 with four changes (record numbers from 1, as A0/A1 counts them), then 61 records.
// The changed records are pinned on both sides, so a typo in either table shows.
static_assert(SameRange(A0A1, 0, Bx, 0, 25)); // records 1 to 25
static_assert(SameRecord(A0A1[25], {0x00, 0x21, 8, 8, 0x1}));
static_assert(SameRecord(Bx[25], {0x00, 0x21, 8, 8, 0x0}));   // record 26: bit 8 cleared
static_assert(SameRange(A0A1, 26, Bx, 26, 43));               // records 27 to 69
static_assert(SameRecord(Bx[69], {0x03, 0x11, 18, 18, 0x1})); // inserted after record 69
static_assert(SameRange(A0A1, 69, Bx, 70, 2));                // records 70, 71
static_assert(SameRecord(A0A1[71], {0x03, 0x11, 6, 0, 0xC})); // record 72, left out of Bx
static_assert(SameRange(A0A1, 72, Bx, 72, 45));               // records 73 to 117
static_assert(SameRecord(A0A1[117], {0x03, 0x3E, 7, 0, 0x20}));
static_assert(SameRecord(Bx[117], {0x03, 0x3E, 7, 0, 0x0})); // record 118
static_assert(SameRange(A0A1, 118, Bx, 118, 54));            // records 119 to 172
static_assert(PwrPerfTableBxCount == A0A1Records + BxExtraRecords);
static_assert(Registers(Bx + A0A1Records, BxExtraRecords) == 17);

} // namespace
