/*
 * Builds the expected text in three steps: ParseFormat cuts the format string into pieces,
 * ExpandFormat renders them in order, and WithCrLf rewrites line ends over the joined text, so a
 * pair that straddles two pieces is still seen as one. Arguments are matched to directives by
 * position alone, so the caller has to build its list from the same pieces. No state is kept
 * between calls.
 */
#include "fuzz/FormatReference.h"

#include "src/Library/Base/FormatDirective.h"

#include <cstdio>

namespace fuzz {

namespace {

// Indexed by the status value itself, so the order is fixed: 0 is "Success" and 5 is "Warning
// Stale Data".
const char* const kWarnings[] = {"Success",
                                 "Warning Unknown Glyph",
                                 "Warning Delete Failure",
                                 "Warning Write Failure",
                                 "Warning Buffer Too Small",
                                 "Warning Stale Data"};
// Indexed by the status without its top bit, minus one, because error codes count from 1:
// kErrorBit | 1 is "Load Error" and kErrorBit | 33 is "Compromised Data".
const char* const kErrors[] = {"Load Error",           "Invalid Parameter",  "Unsupported",
                               "Bad Buffer Size",      "Buffer Too Small",   "Not Ready",
                               "Device Error",         "Write Protected",    "Out of Resources",
                               "Volume Corrupt",       "Volume Full",        "No Media",
                               "Media changed",        "Not Found",          "Access Denied",
                               "No Response",          "No mapping",         "Time out",
                               "Not started",          "Already started",    "Aborted",
                               "ICMP Error",           "TFTP Error",         "Protocol Error",
                               "Incompatible Version", "Security Violation", "CRC Error",
                               "End of Media",         "Reserved (29)",      "Reserved (30)",
                               "End of File",          "Invalid Language",   "Compromised Data"};
constexpr uint64_t kErrorBit = uint64_t{1} << 63;

// The first snprintf only measures, the second fills a string with one extra character for the
// terminator, which is then dropped. The format must take its width through `*`, which reads an
// int, hence the cast.
std::string Printf(const char* format, unsigned width, auto value) {
  const int length = std::snprintf(nullptr, 0, format, static_cast<int>(width), value);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, static_cast<int>(width), value);
  text.pop_back();
  return text;
}

// Strings and status names: right-aligned, with zeros under a leading-zero width. A string is
// never a number, so a leading '-' of one stays where it is.
std::string Padded(const FormatPiece& piece, const std::string& text) {
  // The width is a minimum: longer text is returned whole, never cut.
  if (piece.width <= text.size()) {
    return text;
  }
  return std::string(piece.width - text.size(), piece.zeroPad ? '0' : ' ') + text;
}

std::string Number(const FormatPiece& piece, uint32_t value) {
  switch (piece.conversion) {
  case 'd':
    // The sign counts towards the width and goes before the zeros: -1 under "%05d" gives "-0001",
    // while the string "-1" in Padded would give "000-1".
    return Printf(piece.zeroPad ? "%0*d" : "%*d", piece.width, static_cast<int32_t>(value));
  case 'x': // upper-case digits here too
    return Printf(piece.zeroPad ? "%0*X" : "%*X", piece.width, value);
  // So 0xAB under "%5X" gives "000AB", where "%5x" gives three spaces and then "AB".
  default: // 'X' pads with zeros under any width
    return Printf("%0*X", piece.width, value);
  }
}

} // namespace

std::vector<FormatPiece> ParseFormat(const std::string& format) {
  std::vector<FormatPiece> pieces;
  size_t at = 0;
  while (at < format.size()) {
    if (format[at] != '%') {
      const size_t end = format.find('%', at);
      const size_t stop = end == std::string::npos ? format.size() : end;
      pieces.push_back({FormatPiece::Kind::Text, format.substr(at, stop - at)});
      at = stop;
      continue;
    }
    FormatPiece piece;
    size_t cursor = at + 1;
    // Only the first zero is the flag; "%08x" gives zeroPad and width 8.
    if (cursor < format.size() && format[cursor] == '0') {
      piece.zeroPad = true;
      ++cursor;
    }
    // Widths stop growing at the formatter's limit; the digits past it are still part of it.
    while (cursor < format.size() && format[cursor] >= '0' && format[cursor] <= '9') {
      // The test comes before the multiplication, so the width may pass the limit by one more
      // digit but cannot grow further, however many digits follow.
      if (piece.width < FormatWidthLimit) {
        piece.width = piece.width * 10 + static_cast<unsigned>(format[cursor] - '0');
      }
      ++cursor;
    }
    const char letter = cursor < format.size() ? format[cursor] : '\0';
    // At the end of the string there is no letter to count, so a lone "%" is a piece of length 1.
    // The length is never zero, which keeps the loop moving.
    const size_t length = cursor - at + (letter != '\0' ? 1 : 0);
    piece.text = format.substr(at, length);
    piece.conversion = letter;
    // Only an adjacent "%%" is a percent sign. "%5%" stays Text and is consumed whole, so its
    // second '%' does not open another directive.
    if (letter == '%' && cursor == at + 1) {
      piece.kind = FormatPiece::Kind::Percent;
    } else if (letter == 'd' || letter == 'x' || letter == 'X') {
      piece.kind = FormatPiece::Kind::Integer;
    } else if (letter == 'a') {
      piece.kind = FormatPiece::Kind::String;
    } else if (letter == 'r') {
      piece.kind = FormatPiece::Kind::Status;
    } // else printed as it stands
    pieces.push_back(piece);
    at += length;
  }
  return pieces;
}

std::string ReferenceStatusName(uint64_t status) {
  if (status < std::size(kWarnings)) {
    return kWarnings[status];
  }
  // kErrorBit alone has no name; the strict comparison also keeps the index below from wrapping
  // under zero.
  if (status > kErrorBit && status - kErrorBit <= std::size(kErrors)) {
    return kErrors[status - kErrorBit - 1];
  }
  return "";
}

std::string ExpandFormat(const std::vector<FormatPiece>& pieces,
                         const std::vector<ReferenceArg>& args, size_t enough) {
  std::string text;
  // Advances only for Integer, String and Status pieces; at() throws if the list is too short.
  size_t used = 0;
  for (const FormatPiece& piece : pieces) {
    // Checked between pieces, so the result can run past `enough` by the rest of a piece. Stopping
    // early is harmless to the compared prefix because WithCrLf never makes text shorter.
    if (text.size() > enough) {
      break;
    }
    switch (piece.kind) {
    case FormatPiece::Kind::Text:
      text += piece.text;
      break;
    case FormatPiece::Kind::Percent:
      text += '%';
      break;
    case FormatPiece::Kind::Integer:
      text += Number(piece, args.at(used++).integer);
      break;
    case FormatPiece::Kind::String: {
      const char* string = args.at(used++).string;
      text += Padded(piece, string != nullptr ? string : "<null string>");
      break;
    }
    case FormatPiece::Kind::Status: {
      const uint64_t status = args.at(used++).status;
      const std::string name = ReferenceStatusName(status);
      // An unnamed status is its low 32 bits as "%08X", whatever the directive's width.
      text += name.empty() ? Printf("%0*X", 8, static_cast<uint32_t>(status)) : Padded(piece, name);
      break;
    }
    }
  }
  return text;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const char next = at + 1 < text.size() ? text[at + 1] : '\0';
    // Skipping the second half of a pair keeps it from being paired again: "\n\r\n" is one pair
    // and then a lone LF, giving "\r\n\r\n".
    if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) {
      out += "\r\n";
      ++at;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

} // namespace fuzz
