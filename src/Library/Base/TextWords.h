// Text moved a machine word at a time, for the formatter: exact copies and fills. Every access
// stays inside the ranges given: nothing before or past a string is read and nothing past the
// count is written.
#pragma once

#include <stddef.h>
#include <stdint.h>

using TextWord = uint64_t;
constexpr size_t TextWordSize = sizeof(TextWord);

constexpr TextWord EveryByte(uint8_t Byte) {
  return TextWord{Byte} * 0x0101010101010101ULL;
}

// Fixed-size builtin copies: both compilers turn them into one load or store, freestanding too.
template <typename T> inline T LoadText(const char* From) {
  T Value;
  __builtin_memcpy(&Value, From, sizeof(Value));
  return Value;
}

template <typename T> inline void StoreText(char* To, T Value) {
  __builtin_memcpy(To, &Value, sizeof(Value));
}

// Copies Count characters From to To, which do not overlap. Short counts use two stores that may
// overlap each other, so no byte past the count is touched.
inline void CopyText(char* To, const char* From, size_t Count) {
  if (Count >= TextWordSize) {
    const TextWord Last = LoadText<TextWord>(From + Count - TextWordSize);
    for (size_t Index = 0; Index + TextWordSize < Count; Index += TextWordSize) {
      StoreText(To + Index, LoadText<TextWord>(From + Index));
    }
    StoreText(To + Count - TextWordSize, Last);
  } else if (Count >= 4) {
    const uint32_t First = LoadText<uint32_t>(From);
    const uint32_t Last = LoadText<uint32_t>(From + Count - 4);
    StoreText(To, First);
    StoreText(To + Count - 4, Last);
  } else if (Count >= 2) {
    const uint16_t First = LoadText<uint16_t>(From);
    const uint16_t Last = LoadText<uint16_t>(From + Count - 2);
    StoreText(To, First);
    StoreText(To + Count - 2, Last);
  } else if (Count == 1) {
    *To = *From;
  }
}

// Stores Count copies of Character at To.
inline void FillText(char* To, char Character, size_t Count) {
  const TextWord Word = EveryByte(static_cast<uint8_t>(Character));
  if (Count >= TextWordSize) {
    for (size_t Index = 0; Index + TextWordSize < Count; Index += TextWordSize) {
      StoreText(To + Index, Word);
    }
    StoreText(To + Count - TextWordSize, Word);
  } else if (Count >= 4) {
    StoreText(To, static_cast<uint32_t>(Word));
    StoreText(To + Count - 4, static_cast<uint32_t>(Word));
  } else if (Count >= 2) {
    StoreText(To, static_cast<uint16_t>(Word));
    StoreText(To + Count - 2, static_cast<uint16_t>(Word));
  } else if (Count == 1) {
    *To = Character;
  }
}
