/*
 * Converts GUIDs between their stored bytes and their text, and defines the ones the firmware code
 * compares against or writes. Parsing and printing share one table that maps each pair of digits
 * to its stored byte, so text that parses prints back the same, in capitals. Equality is decided
 * on the stored bytes, so letter case in the text does not matter.
 */
#include "tool/firmware/Guid.h"

#include <cstdio>

namespace sim::firmware {

namespace {

// Where each byte of the text's 32 digits goes: fields 1 to 3 are stored byte-reversed.
constexpr std::array<uint8_t, 16> StoredIndex = {3, 2, 1,  0,  5,  4,  7,  6,
                                                 8, 9, 10, 11, 12, 13, 14, 15};

int Digit(char character) {
  if (character >= '0' && character <= '9') {
    return character - '0';
  }
  if (character >= 'a' && character <= 'f') {
    return character - 'a' + 10;
  }
  if (character >= 'A' && character <= 'F') {
    return character - 'A' + 10;
  }
  return -1;
}

} // namespace

Guid Guid::At(const uint8_t* at) {
  Guid guid;
  for (size_t i = 0; i < guid.bytes.size(); ++i) {
    guid.bytes[i] = at[i];
  }
  return guid;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
  if (text.size() != 36) {
    return std::nullopt;
  }
  Guid guid;
  size_t digit = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Four dashes out of 36 characters leave 32 digits, which keeps the table index below 16.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') {
        return std::nullopt;
      }
      continue;
    }
    const int value = Digit(text[i]);
    if (value < 0) {
      return std::nullopt;
    }
    // The high digit comes first and overwrites the byte; the low digit is then merged in. Text
    // starting 8C8CE578 is stored as 78 E5 8C 8C.
    uint8_t& byte = guid.bytes[StoredIndex[digit / 2]];
    byte = static_cast<uint8_t>(digit % 2 == 0 ? value << 4 : byte | value);
    ++digit;
  }
  return guid;
}

Guid Guid::Of(std::string_view text) {
  // Malformed text gives the all-zero GUID, with no error.
  return Parse(text).value_or(Guid{});
}

std::string Guid::Text() const {
  std::string text;
  // This counts stored bytes, two characters each, so the dashes fall before bytes 4, 6, 8 and 10.
  for (size_t digit = 0; digit < 16; ++digit) {
    if (digit == 4 || digit == 6 || digit == 8 || digit == 10) {
      text.push_back('-');
    }
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[StoredIndex[digit]]);
    text += pair;
  }
  return text;
}

namespace guids {
// These are set by function calls at program start, so an initializer of a global in another
// source file must not rely on them.
const Guid FileSystem2 = Guid::Of("8C8CE578-8A3D-4F1C-9935-896185C32DD3");
const Guid FileSystem3 = Guid::Of("5473C07A-3DCB-4DCA-BD6F-1E9689E7349A");
const Guid NvData = Guid::Of("FFF12B8D-7696-4C8B-A985-2747075B4F50");
const Guid LzmaSection = Guid::Of("EE4E5898-3914-4259-9D6E-DC7BD79403CF");
const Guid AuthenticatedStore = Guid::Of("AAF32C78-947B-439A-A180-2E144EC37792");
const Guid PlainStore = Guid::Of("DDCF3616-3275-4164-98B6-FE85707FFE7D");
const Guid VariableArch = Guid::Of("1E5668E2-8481-11D4-BCF1-0080C73C8881");
// Our own, made once for these files; an integrator's tools find the driver by them.
const Guid KorrinFile = Guid::Of("6B3F0E52-91C4-4D7A-B5E8-2C9A41D7F306");
const Guid KorrinUsbFile = Guid::Of("6B3F0E52-91C4-4D7A-B5E8-2C9A41D7F307");
const Guid KorrinProductionFile = Guid::Of("6B3F0E52-91C4-4D7A-B5E8-2C9A41D7F308");
const Guid ConfigVendor = Guid::Of("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9");
} // namespace guids

} // namespace sim::firmware
