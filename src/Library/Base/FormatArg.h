// One argument of a formatted message, as the runtime formatter receives it: what kind of
// directive may consume it, and its value.
#pragma once

#include "src/Include/Uefi.h"
#include "src/Library/Base/TypeTraits.h"

enum class FormatArgKind : uint8_t {
  Integer, // %x %X %d: 32 bits at most
  String,  // %a
  Status,  // %r
  Invalid, // any other type: no directive accepts it
};

// Sixteen bytes: a debug print builds one per argument, with two stores.
struct FormatArg {
  FormatArgKind Kind;
  union { // the one Kind names
    uint32_t Integer;
    const char* String;
    EFI_STATUS Status;
  };
};

template <typename T> constexpr FormatArgKind FormatArgKindOf() {
  using U = RemoveCvT<T>;
  if constexpr (IsInteger<U> && sizeof(U) <= sizeof(uint32_t)) {
    return FormatArgKind::Integer;
  } else if constexpr (IsInteger<U> && !IsSignedInteger<U> && sizeof(U) == sizeof(EFI_STATUS)) {
    // Any unsigned 64-bit type: EFI_STATUS is unsigned long on one build, unsigned long long on
    // the other, and a status constant must print the same on both.
    return FormatArgKind::Status;
  } else if constexpr (IsSame<U, const char*> || IsSame<U, char*> || IsSame<U, decltype(nullptr)>) {
    return FormatArgKind::String;
  } else {
    return FormatArgKind::Invalid;
  }
}

template <typename T> constexpr FormatArg MakeFormatArg(T Value) {
  constexpr FormatArgKind Kind = FormatArgKindOf<T>();
  static_assert(Kind != FormatArgKind::Invalid, "no format directive prints this type");
  FormatArg Arg = {Kind, {0}};
  if constexpr (Kind == FormatArgKind::Integer) {
    // Signed values keep their two's-complement bits, so %d gets the sign back.
    Arg.Integer = static_cast<uint32_t>(Value);
  } else if constexpr (Kind == FormatArgKind::Status) {
    Arg.Status = Value;
  } else {
    Arg.String = Value;
  }
  return Arg;
}
