// A captured log as lines, read in large blocks so memory stays flat however big the log is.
// Lines end at LF, or at a CR that no LF follows; the CRs before an LF are dropped, so CR LF, LF
// and CR logs read the same. The bytes go through a LogDecoder first (UTF-16, marks, terminal
// escapes). The last line may lack its end (a capture stopped mid-line).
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

  // The next line, valid until the next call; false after the last line or on a read error.
  bool Next(std::string_view& line);
  uint64_t LineNumber() const { return number_; }
  bool ReadFailed() const { return failed_; }
  const LogDecoder& Decoder() const { return decoder_; }

private:
  bool Fill();
  void Carry(std::string_view piece);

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
};

} // namespace sim::check
