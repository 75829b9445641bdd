/*
 * Formats numbers for messages and converts names between char strings and the two-byte,
 * zero-ended form.
 */
#include "tool/firmware/Bytes.h"

#include <cstdio>

namespace sim::firmware {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

Bytes Ucs2(const std::string& ascii) {
  Bytes out;
  for (const char character : ascii) {
    // The cast to unsigned stops sign extension: 0xE9 becomes E9 00, not E9 FF.
    AppendLe(out, static_cast<uint8_t>(character), 2);
  }
  AppendLe(out, 0, 2);
  return out;
}

std::string FromUcs2(const uint8_t* at, size_t size) {
  std::string text;
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint16_t character = Read16(at + i);
    if (character == 0) {
      return text;
    }
    text.push_back(character >= 0x20 && character < 0x7F ? static_cast<char>(character) : '?');
  }
  return {};
}

} // namespace sim::firmware
