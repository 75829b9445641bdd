/*
 * Turns text into a bounded unsigned number with std::from_chars, which skips no blanks and
 * ignores the locale.
 */
#include "tool/files/Numbers.h"

#include <charconv>

namespace sim::files {

std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  // Looked at after the prefix is gone, so `0x-5` is refused too.
  if (text.empty() || text[0] == '+' || text[0] == '-') {
    return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // `12a` stops before the end and fails.
  if (error != std::errc{} || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

} // namespace sim::files
