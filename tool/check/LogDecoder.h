// A captured log's bytes as the lines check reads: UTF-16 (either byte order, with or without a
// byte-order mark) and UTF-8 with a mark become plain bytes, terminal escape sequences (colours,
// cursor moves) are dropped, CRs before an LF go with it, and a run of CRs that no LF follows
// stays as one CR. The encoding is told from the first block; bytes that are text in none of
// these are named as such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim::check {

enum class LogEncoding { Unknown, Utf8, Utf8Bom, Utf16Le, Utf16Be, Unreadable };

// "UTF-16LE" and so on, for messages.
const char* LogEncodingName(LogEncoding encoding);

class LogDecoder {
public:
  // Appends the decoded text of `raw` to `out`. The first 4 KiB settle the encoding: until then
  // (or Finish) the bytes wait. A CR at the end of `raw` waits for the next call (or Finish) to
  // see whether LF follows.
  void Feed(std::string_view raw, std::string& out);
  void Finish(std::string& out);
  LogEncoding Encoding() const { return encoding_; }
  // For an unreadable log, what it looks like ("UTF-32", "binary"), else empty.
  const std::string& Guess() const { return guess_; }

private:
  void Detect(std::string_view& raw);
  void Decode(std::string_view raw, std::string& out);
  void Put(unsigned char byte, std::string& out);

  LogEncoding encoding_ = LogEncoding::Unknown;
  std::string guess_;
  std::string sample_;   // the first bytes, until they tell the encoding
  int pendingByte_ = -1; // the first byte of a UTF-16 unit split across calls
  bool pendingCr_ = false;
  enum class Escape { None, Start, Csi, Osc, OscEsc } escape_ = Escape::None;
};

} // namespace sim::check
