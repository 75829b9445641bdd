// Names and version texts as the firmware stores them: UTF-16, little-endian, a zero character
// last; as this tool shows and takes them: UTF-8.
#pragma once

#include "tool/firmware/Bytes.h"

#include <string>

namespace sim::firmware {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsUtf8(const std::string& text);

// The UTF-16 form of a UTF-8 text, its zero last; a byte that is not UTF-8 becomes U+FFFD.
Bytes Utf16(const std::string& utf8);

// The UTF-8 reading of a UTF-16 string up to its zero; a control character or a lone surrogate
// shows as '?'. Empty when it has no zero within `size` bytes.
std::string FromUtf16(const uint8_t* at, size_t size);

} // namespace sim::firmware
