/*
 * Cuts a stream into numbered lines. Fill reads and decodes one block at a time into text_, and
 * Next hands out views straight into it. Only a line that crosses a block's end is copied, piece
 * by piece, into carry_.
 */
#include "tool/check/LineReader.h"

#include <cstring>

namespace sim::check {

namespace {

std::string_view WithoutTrailingCr(std::string_view line) {
  while (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

} // namespace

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

bool LineReader::Next(std::string_view& line) {
  carry_.clear();
  bool carried = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      // After a read error the unfinished line is dropped, since its end is unknown.
      if (!carried || failed_) {
        return false;
      }
      break; // the last line, without its LF
    }
    const char* start = text_.data() + begin_;
    const void* lf = std::memchr(start, '\n', end_ - begin_);
    if (lf == nullptr) {
      Carry({start, end_ - begin_});
      carried = true;
      begin_ = end_;
      continue;
    }
    const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
    begin_ += length + 1;
    // The line lies whole in text_, so no copy is needed; the view lasts until Fill replaces the
    // block.
    if (!carried) {
      line = {start, length};
      if (line.size() > MaxLineBytes) {
        line.remove_prefix(line.size() - MaxLineBytes);
      }
      ++number_;
      line = WithoutTrailingCr(line);
      return true;
    }
    Carry({start, length});
    break;
  }
  ++number_;
  line = std::string_view(carry_);
  if (line.size() > MaxLineBytes) {
    line.remove_prefix(line.size() - MaxLineBytes);
  }
  line = WithoutTrailingCr(line);
  return true;
}

} // namespace sim::check
