/*
 * Gives findings their report names and makes raw log text fit to print on one line.
 */
#include "tool/check/Finding.h"

#include "tool/tables/TextFormat.h"

namespace sim::check {

const char* FindingKindName(FindingKind kind) {
  switch (kind) {
  case FindingKind::Mismatch:
    return "mismatch";
  case FindingKind::Missing:
    return "missing";
  case FindingKind::OutOfOrder:
    return "out-of-order";
  case FindingKind::Duplicate:
    return "duplicate";
  case FindingKind::Unexpected:
    return "unexpected";
  case FindingKind::Malformed:
    return "malformed";
  case FindingKind::Disabled:
    return "disabled";
  case FindingKind::Assertion:
    return "assertion";
  case FindingKind::Truncated:
    return "truncated";
  case FindingKind::CutStart:
    return "cut-start";
  case FindingKind::WrongValue:
    return "wrong-value";
  }
  return "";
}

// The limit counts input bytes, not output: 160 unprintable bytes become 640 characters, and a
// 161st byte only adds the dots.
std::string PrintableText(std::string_view text) {
  std::string printable;
  for (size_t i = 0; i < text.size() && i < MaxTextBytes; ++i) {
    // Unsigned, so that a byte such as 0xE9 is not negative and prints as \xE9.
    const auto byte = static_cast<unsigned char>(text[i]);
    // Doubled so that a literal \x09 in the log cannot be mistaken for an escaped tab.
    if (byte == '\\') {
      printable += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      printable += static_cast<char>(byte);
    } else {
      printable += tables::Printf("\\x%02X", byte);
    }
  }
  if (text.size() > MaxTextBytes) {
    printable += "...";
  }
  return printable;
}

} // namespace sim::check
