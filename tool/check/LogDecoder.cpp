#include "tool/check/LogDecoder.h"

#include <cstring>

namespace sim::check {

namespace {

constexpr unsigned char Esc = 0x1B;
constexpr unsigned char Bel = 0x07;
constexpr size_t SampleBytes = 4096;

// Of the sample's byte pairs, how many have a zero in the first and in the second place.
struct ZeroPattern {
  size_t pairs = 0;
  size_t firstZero = 0;
  size_t secondZero = 0;
  size_t zeros = 0;
  size_t quadsWithThreeZeros = 0;
  size_t quads = 0;
};

ZeroPattern ZerosOf(std::string_view sample) {
  ZeroPattern p;
  for (size_t i = 0; i + 1 < sample.size(); i += 2) {
    ++p.pairs;
    p.firstZero += sample[i] == 0 ? 1 : 0;
    p.secondZero += sample[i + 1] == 0 ? 1 : 0;
  }
  for (size_t i = 0; i + 3 < sample.size(); i += 4) {
    ++p.quads;
    const int zeros =
        (sample[i] == 0) + (sample[i + 1] == 0) + (sample[i + 2] == 0) + (sample[i + 3] == 0);
    p.quadsWithThreeZeros += zeros == 3 ? 1 : 0;
  }
  p.zeros = p.firstZero + p.secondZero;
  return p;
}

} // namespace

const char* LogEncodingName(LogEncoding encoding) {
  switch (encoding) {
  case LogEncoding::Unknown:
  case LogEncoding::Utf8:
    return "UTF-8";
  case LogEncoding::Utf8Bom:
    return "UTF-8 with a byte-order mark";
  case LogEncoding::Utf16Le:
    return "UTF-16LE";
  case LogEncoding::Utf16Be:
    return "UTF-16BE";
  case LogEncoding::Unreadable:
    return "unreadable";
  }
  return "";
}

void LogDecoder::Detect(std::string_view& raw) {
  if (raw.starts_with("\xEF\xBB\xBF")) {
    encoding_ = LogEncoding::Utf8Bom;
    raw.remove_prefix(3);
    return;
  }
  if (raw.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
    encoding_ = LogEncoding::Unreadable;
    guess_ = "UTF-32LE";
    return;
  }
  if (raw.starts_with("\xFF\xFE")) {
    encoding_ = LogEncoding::Utf16Le;
    raw.remove_prefix(2);
    return;
  }
  if (raw.starts_with("\xFE\xFF")) {
    encoding_ = LogEncoding::Utf16Be;
    raw.remove_prefix(2);
    return;
  }
  // Without a mark: text of a UTF-16 log has a zero in one place of nearly every pair.
  const ZeroPattern p = ZerosOf(raw.substr(0, SampleBytes));
  encoding_ = LogEncoding::Utf8;
  if (p.pairs < 8) {
    return;
  }
  if (p.quads > 0 && p.quadsWithThreeZeros * 10 >= p.quads * 9) {
    encoding_ = LogEncoding::Unreadable;
    guess_ = "UTF-32";
  } else if (p.secondZero * 10 >= p.pairs * 9 && p.firstZero * 10 < p.pairs) {
    encoding_ = LogEncoding::Utf16Le;
  } else if (p.firstZero * 10 >= p.pairs * 9 && p.secondZero * 10 < p.pairs) {
    encoding_ = LogEncoding::Utf16Be;
  } else if (p.zeros * 4 >= p.pairs * 2) {
    // A quarter of the bytes zero: no capture of text looks like that.
    encoding_ = LogEncoding::Unreadable;
    guess_ = "binary data";
  }
}

// One byte of text: escape sequences dropped, CR runs folded into line ends.
void LogDecoder::Put(unsigned char byte, std::string& out) {
  switch (escape_) {
  case Escape::None:
    break;
  case Escape::Start:
    escape_ = byte == '[' ? Escape::Csi : byte == ']' ? Escape::Osc : Escape::None;
    return;
  case Escape::Csi:
    // Parameters and intermediates run to a final byte from @ to ~.
    if (byte >= 0x40 && byte <= 0x7E) {
      escape_ = Escape::None;
    } else if (byte < 0x20 || byte > 0x3F) {
      escape_ = Escape::None; // not a sequence after all: keep the byte
      break;
    }
    return;
  case Escape::Osc:
    if (byte == Bel || byte == '\n') {
      escape_ = Escape::None;
      if (byte == '\n') {
        break;
      }
    } else if (byte == Esc) {
      escape_ = Escape::OscEsc;
    }
    return;
  case Escape::OscEsc:
    escape_ = byte == '\\' ? Escape::None : Escape::Osc;
    return;
  }
  if (pendingCr_ && byte != '\r') {
    pendingCr_ = false;
    if (byte != '\n') {
      out.push_back('\r'); // a CR alone (a run of them): the line reader splits the text there
    }
  }
  if (byte == '\r') {
    pendingCr_ = true;
    return;
  }
  if (byte == Esc) {
    escape_ = Escape::Start;
    return;
  }
  out.push_back(static_cast<char>(byte));
}

void LogDecoder::Feed(std::string_view raw, std::string& out) {
  if (encoding_ == LogEncoding::Unknown) {
    sample_.append(raw);
    if (sample_.size() < SampleBytes) {
      return;
    }
    std::string_view sample(sample_);
    Detect(sample);
    Decode(sample, out);
    sample_.clear();
    return;
  }
  Decode(raw, out);
}

void LogDecoder::Decode(std::string_view raw, std::string& out) {
  if (encoding_ == LogEncoding::Unreadable) {
    return;
  }
  if (encoding_ == LogEncoding::Utf8 || encoding_ == LogEncoding::Utf8Bom) {
    // Most blocks hold neither CR nor ESC past line ends: copy them whole.
    if (!pendingCr_ && escape_ == Escape::None && raw.find('\x1B') == std::string_view::npos) {
      size_t cr = raw.find('\r');
      bool plain = true;
      for (; cr != std::string_view::npos; cr = raw.find('\r', cr + 1)) {
        size_t next = cr + 1;
        while (next < raw.size() && raw[next] == '\r') {
          ++next;
        }
        if (next >= raw.size() || raw[next] != '\n') {
          plain = false;
          break;
        }
      }
      if (plain) {
        // CRs before an LF are dropped by the line reader.
        out.append(raw);
        return;
      }
    }
    for (const char c : raw) {
      Put(static_cast<unsigned char>(c), out);
    }
    return;
  }
  const bool little = encoding_ == LogEncoding::Utf16Le;
  size_t i = 0;
  auto unit = [&](unsigned char a, unsigned char b) {
    const unsigned value = little ? (a | (b << 8)) : ((a << 8) | b);
    // The driver's text is ASCII; anything else stands as one '?' (surrogates included).
    Put(value < 0x80 ? static_cast<unsigned char>(value) : '?', out);
  };
  if (pendingByte_ >= 0 && !raw.empty()) {
    unit(static_cast<unsigned char>(pendingByte_), static_cast<unsigned char>(raw[0]));
    pendingByte_ = -1;
    i = 1;
  }
  for (; i + 1 < raw.size(); i += 2) {
    unit(static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]));
  }
  if (i < raw.size()) {
    pendingByte_ = static_cast<unsigned char>(raw[i]);
  }
}

void LogDecoder::Finish(std::string& out) {
  if (encoding_ == LogEncoding::Unknown) {
    std::string_view sample(sample_);
    Detect(sample);
    Decode(sample, out);
    sample_.clear();
  }
  if (pendingCr_) {
    out.push_back('\r');
    pendingCr_ = false;
  }
}

} // namespace sim::check
