/*
 * Builds the version text, identifying the two register tables by record count and checksum, so
 * that two builds can be compared by what they would program. The checksum is a CRC-32 run over
 * the fields of each record in order.
 */
#include "Version.h"

#include "Driver/PwrPerfTables.h"

#include <cstdio>

#ifndef KORRIN_VERSION
#define KORRIN_VERSION "unknown"
#endif
#ifndef KORRIN_SOURCE_REVISION
#define KORRIN_SOURCE_REVISION "unknown"
#endif

namespace sim::tool {

namespace {

constexpr uint32_t Crc32Polynomial = 0xEDB88320; // reflected

uint32_t Crc32Byte(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) {
    // The bit shifted out decides whether the polynomial is folded in.
    crc = (crc >> 1) ^ ((crc & 1) != 0 ? Crc32Polynomial : 0);
  }
  return crc;
}

uint32_t Crc32Dword(uint32_t crc, uint32_t value) {
  // Low byte first whatever the host's byte order: 0x80004000 goes in as 00, 40, 00, 80.
  for (int byte = 0; byte < 4; ++byte) {
    crc = Crc32Byte(crc, static_cast<uint8_t>(value >> (8 * byte)));
  }
  return crc;
}

} // namespace

uint32_t TableChecksum(const PwrPerfRegisterEntry* records, uint32_t count) {
  uint32_t crc = 0xFFFFFFFF;
  // Going field by field keeps any struct padding out of the checksum.
  for (uint32_t i = 0; i < count; ++i) {
    crc = Crc32Byte(crc, records[i].Port);
    crc = Crc32Dword(crc, records[i].Offset);
    crc = Crc32Byte(crc, records[i].HighBit);
    crc = Crc32Byte(crc, records[i].LowBit);
    crc = Crc32Dword(crc, records[i].Value);
  }
  return ~crc;
}

std::string VersionText(std::string_view toolName) {
  char text[256];
  // A string_view need not end in a null, so its length is passed as the precision.
  std::snprintf(text, sizeof text,
                "%.*s %s (source revision %s)\n"
                "register table A0/A1: %u records, crc32 0x%08X\n"
                "register table Bx: %u records, crc32 0x%08X\n",
                static_cast<int>(toolName.size()), toolName.data(), KORRIN_VERSION,
                KORRIN_SOURCE_REVISION, PwrPerfTableA0A1Count,
                TableChecksum(PwrPerfTableA0A1, PwrPerfTableA0A1Count), PwrPerfTableBxCount,
                TableChecksum(PwrPerfTableBx, PwrPerfTableBxCount));
  return text;
}

} // namespace sim::tool
