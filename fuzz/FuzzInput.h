// Reads a fuzzer's input front to back as the fields a harness needs. Past the end every read
// gives zeros, so any input, even an empty one, decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class FuzzInput {
public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ == size_; }

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

  // Little-endian, so a hand-written seed reads naturally in a hex dump.
  uint64_t Unsigned(unsigned bytes) {
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
      value |= uint64_t{Byte()} << (8 * i);
    }
    return value;
  }

  // Characters up to a zero byte (consumed, not returned) or the end of the input.
  std::string Text() {
    std::string text;
    while (at_ < size_ && data_[at_] != 0) {
      text.push_back(static_cast<char>(data_[at_++]));
    }
    if (at_ < size_) {
      ++at_;
    }
    return text;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

} // namespace fuzz
