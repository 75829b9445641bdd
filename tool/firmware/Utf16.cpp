#include "tool/firmware/Utf16.h"

#include <optional>

namespace sim::firmware {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// The code point at `at` (moved past it), or none for a byte that does not start one well.
std::optional<char32_t> NextCodePoint(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  char32_t point = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return std::nullopt;
  }
  if (at + length > text.size()) {
    ++at;
    return std::nullopt;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return std::nullopt;
    }
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    ++at;
    return std::nullopt;
  }
  at += length;
  return point;
}

void AppendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out.push_back(static_cast<char>(point));
  } else if (point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (point >> 6)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else if (point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
  }
}

} // namespace

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    if (!NextCodePoint(text, at)) {
      return false;
    }
  }
  return true;
}

Bytes Utf16(const std::string& utf8) {
  Bytes out;
  for (size_t at = 0; at < utf8.size();) {
    const char32_t point = NextCodePoint(utf8, at).value_or(Replacement);
    if (point >= 0x10000) {
      const char32_t above = point - 0x10000;
      AppendLe(out, 0xD800 + (above >> 10), 2);
      AppendLe(out, 0xDC00 + (above & 0x3FF), 2);
    } else {
      AppendLe(out, point, 2);
    }
  }
  AppendLe(out, 0, 2);
  return out;
}

std::string FromUtf16(const uint8_t* at, size_t size) {
  std::string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char32_t unit = Read16(at + i);
    if (unit == 0) {
      return text;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
      const char32_t low = Read16(at + i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    const bool shown = unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0) &&
                       !(unit >= 0xD800 && unit <= 0xDFFF);
    AppendUtf8(text, shown ? unit : U'?');
  }
  return {};
}

} // namespace sim::firmware
