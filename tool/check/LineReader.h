// A captured log as lines, read in large blocks so memory stays flat however big the log is.
// Lines end at LF; the CRs before it are dropped, so CR LF and LF logs read the same. The last
// line may lack its LF (a capture stopped mid-line).
#pragma once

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

private:
  bool Fill();
  void Carry(std::string_view piece);

  std::istream& in_;
  // Left uninitialised: a run over a short log must not pay for clearing the whole block.
  std::unique_ptr<char[]> block_;
  size_t blockBytes_;
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string carry_;
  bool atEnd_ = false;
  bool failed_ = false;
  uint64_t number_ = 0;
};

} // namespace sim::check
