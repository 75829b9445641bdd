/*
 * Turns a status code into a constant string by table lookup. The error bit chooses the table:
 * without it the status itself is the index, with it the bit is stripped and the rest counts from
 * 1. Codes past either table give null. The strings are literals, so nobody frees them.
 */
#include "src/Library/Base/StatusName.h"

namespace {

// Index 0 is success; the rest are the warnings by code.
constexpr const char* mWarningNames[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
};

// Index 0 is error code 1.
constexpr const char* mErrorNames[] = {
    "Load Error",           "Invalid Parameter",  "Unsupported",
    "Bad Buffer Size",      "Buffer Too Small",   "Not Ready",
    "Device Error",         "Write Protected",    "Out of Resources",
    "Volume Corrupt",       "Volume Full",        "No Media",
    "Media changed",        "Not Found",          "Access Denied",
    "No Response",          "No mapping",         "Time out",
    "Not started",          "Already started",    "Aborted",
    "ICMP Error",           "TFTP Error",         "Protocol Error",
    "Incompatible Version", "Security Violation", "CRC Error",
    "End of Media",         "Reserved (29)",      "Reserved (30)",
    "End of File",          "Invalid Language",   "Compromised Data",
};

constexpr size_t WarningNameCount = sizeof(mWarningNames) / sizeof(mWarningNames[0]);
constexpr size_t ErrorNameCount = sizeof(mErrorNames) / sizeof(mErrorNames[0]);
// Names are found by position, so a lost or extra entry would shift those after it; the counts
// catch that, but not two swapped names.
static_assert(WarningNameCount == 6);
static_assert(ErrorNameCount == 33);

} // namespace

const char* StatusName(EFI_STATUS Status) {
  if (!EfiIsError(Status)) {
    return Status < WarningNameCount ? mWarningNames[Status] : nullptr;
  }
  const EFI_STATUS Code = Status & ~EfiErrorBit;
  // Code 14 reads index 13, "Not Found". The error bit alone leaves 0, which would wrap below the
  // table.
  if (Code >= 1 && Code <= ErrorNameCount) {
    return mErrorNames[Code - 1];
  }
  return nullptr;
}
