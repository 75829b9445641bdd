// Little-endian fields of the firmware formats, read from and written into byte buffers whose
// bounds the caller has checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim::firmware {

using Bytes = std::vector<uint8_t>;

inline uint32_t ReadLe(const uint8_t* at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    value |= static_cast<uint32_t>(at[i]) << (8 * i);
  }
  return value;
}
inline uint16_t Read16(const uint8_t* at) {
  return static_cast<uint16_t>(ReadLe(at, 2));
}
inline uint32_t Read24(const uint8_t* at) {
  return ReadLe(at, 3);
}
inline uint32_t Read32(const uint8_t* at) {
  return ReadLe(at, 4);
}
inline uint64_t Read64(const uint8_t* at) {
  return static_cast<uint64_t>(Read32(at)) | (static_cast<uint64_t>(Read32(at + 4)) << 32);
}

inline void WriteLe(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Appends `width` little-endian bytes of `value`.
inline void AppendLe(Bytes& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

constexpr size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The 8-bit sum of a range, which a header or file checksum makes zero.
inline uint8_t Sum8(const uint8_t* at, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) {
    sum = static_cast<uint8_t>(sum + at[i]);
  }
  return sum;
}

// The 16-bit sum of a range of little-endian words (a volume header's checksum makes it zero).
inline uint16_t Sum16(const uint8_t* at, size_t size) {
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    sum = static_cast<uint16_t>(sum + Read16(at + i));
  }
  return sum;
}

// "0x1A2B" for messages and the map.
std::string Hex(uint64_t value);

} // namespace sim::firmware
