#include "tool/cli/Version.h"

#include "src/Driver/PwrPerfTables.h"
#include "src/Include/BuildSettingsRecord.h"
#include "tool/files/ProjectVersion.h"
#include "tool/files/SettingsRecord.h"

#include <cstdio>
#include <vector>

#include <zlib.h>

namespace sim::tool {

namespace {

// Shifting makes the order independent of the host: 0x12345678 is appended as 78 56 34 12.
void AppendLittleEndian(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int byte = 0; byte < 4; ++byte) {
    bytes.push_back(static_cast<uint8_t>(value >> (8 * byte)));
  }
}

} // namespace

// Hashes 11 bytes a record, written field by field, so neither struct padding nor the host's byte
// order can change the result. A count of 0 gives 0.
uint32_t TableChecksum(const PwrPerfRegisterEntry* records, uint32_t count) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < count; ++i) {
    bytes.push_back(records[i].Port);
    AppendLittleEndian(bytes, records[i].Offset);
    bytes.push_back(records[i].HighBit);
    bytes.push_back(records[i].LowBit);
    AppendLittleEndian(bytes, records[i].Value);
  }
  return static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string VersionText(std::string_view toolName) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%.*s %.*s (source revision %.*s)\n"
                "register table A0/A1: %u records, crc32 0x%08X\n"
                "register table Bx: %u records, crc32 0x%08X\n",
                static_cast<int>(toolName.size()), toolName.data(),
                static_cast<int>(files::ProjectVersion().size()), files::ProjectVersion().data(),
                static_cast<int>(files::SourceRevision().size()), files::SourceRevision().data(),
                PwrPerfTableA0A1Count, TableChecksum(PwrPerfTableA0A1, PwrPerfTableA0A1Count),
                PwrPerfTableBxCount, TableChecksum(PwrPerfTableBx, PwrPerfTableBxCount));
  // The settings of the driver linked into this tool, read from the record its image carries.
  return text + std::string("build settings:\n") + files::SettingsText(KorrinBuildSettings);
}

} // namespace sim::tool
