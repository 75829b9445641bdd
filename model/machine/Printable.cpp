#include "model/machine/Printable.h"

#include <cstdio>

namespace sim {

namespace {

constexpr unsigned FirstPrintable = 0x20;
constexpr unsigned LastPrintable = 0x7E;

void Append(std::string& out, unsigned unit, const char* escape) {
  if (unit == '\\') {
    out += "\\\\";
  } else if (unit >= FirstPrintable && unit <= LastPrintable) {
    out += static_cast<char>(unit);
  } else {
    char text[8];
    std::snprintf(text, sizeof text, escape, unit);
    out += text;
  }
}

} // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    Append(out, static_cast<unsigned char>(c), "\\x%02X");
  }
  return out;
}

std::string Printable(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    Append(out, c, c < 0x100 ? "\\x%02X" : "\\u%04X");
  }
  return out;
}

} // namespace sim
