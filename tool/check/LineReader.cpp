#include "tool/check/LineReader.h"

#include <cstring>

namespace sim::check {

LineReader::LineReader(std::istream& in, size_t blockBytes)
    : in_(in), block_(std::make_unique_for_overwrite<char[]>(blockBytes)), blockBytes_(blockBytes) {
}

bool LineReader::Fill() {
  if (atEnd_) {
    return false;
  }
  text_.clear();
  // A decoded block may be empty (escape sequences only): read on until text or the end.
  while (text_.empty() && !atEnd_) {
    in_.read(block_.get(), static_cast<std::streamsize>(blockBytes_));
    const std::streamsize got = in_.gcount();
    // A short last read sets eof and fail together, so only bad counts as a read error.
    if (in_.bad()) {
      failed_ = true;
    }
    if (got <= 0 || in_.eof() || failed_) {
      atEnd_ = true;
    }
    decoder_.Feed({block_.get(), got > 0 ? static_cast<size_t>(got) : 0}, text_);
    // Finish has to follow the last Feed and may still add text, which is why the loop tests text_
    // after it.
    if (atEnd_) {
      decoder_.Finish(text_);
    }
    if (decoder_.Encoding() == LogEncoding::Unreadable) {
      atEnd_ = true;
    }
  }
  begin_ = 0;
  end_ = text_.size();
  return end_ > 0;
}

void LineReader::Carry(std::string_view piece) {
  carry_.append(piece);
  // Trimming only past twice the limit, 8192 bytes back to 4096, avoids moving the kept tail for
  // each small piece.
  if (carry_.size() > 2 * MaxLineBytes) {
    carry_.erase(0, carry_.size() - MaxLineBytes);
  }
}

bool LineReader::FindEnd(const char* start, size_t& length, size_t& next, bool& lf) const {
  const std::string_view rest(start, end_ - begin_);
  const size_t at = rest.find_first_of("\r\n");
  if (at == std::string_view::npos) {
    return false;
  }
  length = at;
  size_t after = at;
  while (after < rest.size() && rest[after] == '\r') {
    ++after; // a run of CRs: before an LF it goes with it, else it is one end
  }
  lf = after < rest.size() && rest[after] == '\n';
  next = lf ? after + 1 : after;
  return true;
}

std::string_view LineReader::Take(std::string_view line, bool lf) {
  if (lineStart_) {
    ++number_;
  }
  lineStart_ = lf;
  if (line.size() > MaxLineBytes) {
    line.remove_prefix(line.size() - MaxLineBytes);
  }
  return line;
}

bool LineReader::Next(std::string_view& line) {
  carry_.clear();
  bool carried = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      if (!carried || failed_) {
        return false;
      }
      break; // the last line, without its LF
    }
    const char* start = text_.data() + begin_;
    size_t length = 0;
    size_t next = 0;
    bool lf = false;
    if (!FindEnd(start, length, next, lf)) {
      Carry({start, end_ - begin_});
      carried = true;
      begin_ = end_;
      continue;
    }
    begin_ += next;
    if (!carried) {
      line = Take({start, length}, lf);
      return true;
    }
    Carry({start, length});
    line = Take(carry_, lf);
    return true;
  }
  // A CR at the very end of the log was carried with the rest: it ends the piece.
  std::string_view last(carry_);
  while (!last.empty() && last.back() == '\r') {
    last.remove_suffix(1);
  }
  line = Take(last, true);
  return true;
}

} // namespace sim::check
