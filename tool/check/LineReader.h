// A captured log as lines, read in large blocks so memory stays flat however big the log is.
// Lines end at LF; the CRs before an LF are dropped, so CR LF and LF logs read the same. A CR
// that no LF follows (a progress counter, a log with CR line ends) ends a piece of text that the
// checker reads as a line of its own, under the number of the line it is on: lines are numbered
// as an editor numbers them, by LF. The bytes go through a LogDecoder first (UTF-16, marks,
// terminal escapes). The last line may lack its end (a capture stopped mid-line).
#pragma once

#include "tool/check/LogDecoder.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace sim::check {

class LineReader {
public:
  // Longer lines keep their last MaxLineBytes bytes: the driver's text ends a line, whatever
  // came before it on the same line.
  static constexpr size_t MaxLineBytes = 4096;

  explicit LineReader(std::istream& in, size_t blockBytes = 1 << 20);

  // The next line (or piece of one), valid until the next call; false after the last line or
  // on a read error.
  bool Next(std::string_view& line);
  uint64_t LineNumber() const { return number_; }
  bool ReadFailed() const { return failed_; }
  const LogDecoder& Decoder() const { return decoder_; }

private:
  bool Fill();
  void Carry(std::string_view piece);
  // Where the piece at `start` ends (its length) and where the next begins; false when the
  // block holds no end. `lf`: the piece ends its line.
  bool FindEnd(const char* start, size_t& length, size_t& next, bool& lf) const;
  std::string_view Take(std::string_view line, bool lf);

  std::istream& in_;
  // Left uninitialised: a run over a short log must not pay for clearing the whole block.
  std::unique_ptr<char[]> block_;
  size_t blockBytes_;
  LogDecoder decoder_;
  std::string text_; // the block decoded
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string carry_;
  bool atEnd_ = false;
  bool failed_ = false;
  uint64_t number_ = 0;
  bool lineStart_ = true; // the next piece starts a line of its own
};

} // namespace sim::check
