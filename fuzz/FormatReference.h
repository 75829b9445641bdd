// What the formatter should print, worked out a second way: glibc's snprintf for the numbers,
// the status names written out again, and the line-end rules applied to the finished text. The
// fuzzer compares the driver's formatter against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// One piece of a format string: plain text, or a directive and the argument kind it takes.
struct FormatPiece {
  enum class Kind { Text, Percent, Integer, String, Status };
  Kind kind = Kind::Text;
  std::string text; // plain text, or the directive's own characters when it is not one we know
  char conversion = 0;
  bool zeroPad = false;
  unsigned width = 0;
};

std::vector<FormatPiece> ParseFormat(const std::string& format);

struct ReferenceArg {
  uint32_t integer = 0;
  const char* string = nullptr;
  uint64_t status = 0;
};

// The text before line ends are rewritten; stops once it is longer than `enough` characters,
// since nothing past the buffer can show.
std::string ExpandFormat(const std::vector<FormatPiece>& pieces,
                         const std::vector<ReferenceArg>& args, size_t enough);

// LF becomes CR LF; CR LF and LF CR each become one CR LF, paired from the left; a lone CR stays.
std::string WithCrLf(const std::string& text);

// The name of a status, or empty when it has none.
std::string ReferenceStatusName(uint64_t status);

} // namespace fuzz
