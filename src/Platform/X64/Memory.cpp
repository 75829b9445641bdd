// The memory routines the compiler calls on its own for large zeroing, copies and compares, even
// in a freestanding build. The image links no C library, so they live here.
//
// Byte loops, kept as loops: "no_builtin" stops the optimiser from recognising the loop as the
// very routine it implements and calling itself.
#include <stddef.h>
#include <stdint.h>

extern "C" {

__attribute__((no_builtin)) void* memset(void* Destination, int Value, size_t Count) {
  auto* Bytes = static_cast<uint8_t*>(Destination);
  for (size_t Index = 0; Index < Count; ++Index) {
    Bytes[Index] = static_cast<uint8_t>(Value);
  }
  return Destination;
}

__attribute__((no_builtin)) void* memcpy(void* Destination, const void* Source, size_t Count) {
  auto* To = static_cast<uint8_t*>(Destination);
  const auto* From = static_cast<const uint8_t*>(Source);
  for (size_t Index = 0; Index < Count; ++Index) {
    To[Index] = From[Index];
  }
  return Destination;
}

// Overlap-safe: copies downwards when the destination starts inside the source.
__attribute__((no_builtin)) void* memmove(void* Destination, const void* Source, size_t Count) {
  auto* To = static_cast<uint8_t*>(Destination);
  const auto* From = static_cast<const uint8_t*>(Source);
  const auto ToAddress = reinterpret_cast<uintptr_t>(To);
  const auto FromAddress = reinterpret_cast<uintptr_t>(From);
  if (ToAddress > FromAddress && ToAddress - FromAddress < Count) {
    for (size_t Index = Count; Index > 0; --Index) {
      To[Index - 1] = From[Index - 1];
    }
  } else {
    for (size_t Index = 0; Index < Count; ++Index) {
      To[Index] = From[Index];
    }
  }
  return Destination;
}

__attribute__((no_builtin)) int memcmp(const void* Left, const void* Right, size_t Count) {
  const auto* A = static_cast<const uint8_t*>(Left);
  const auto* B = static_cast<const uint8_t*>(Right);
  for (size_t Index = 0; Index < Count; ++Index) {
    if (A[Index] != B[Index]) {
      return A[Index] < B[Index] ? -1 : 1;
    }
  }
  return 0;
}

} // extern "C"
