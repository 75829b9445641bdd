// The handful of type traits the format check needs; the driver has no standard library.
#pragma once

// Answers questions about types at compile time, leaving nothing to run. A general template gives
// the default answer and specializations override it for the types that differ. The integer checks
// build on each other: const and volatile are stripped, the bare type is looked up in a list, and
// only listed types are tested for sign. TypeIdentity returns its type unchanged, but a parameter
// written through it takes no part in template argument deduction.
template <typename T> struct TypeIdentity { using Type = T; };
template <typename T> using TypeIdentityT = typename TypeIdentity<T>::Type;

template <typename A, typename B> constexpr bool IsSame = false;
// Exact match only: const int and int differ unless RemoveCvT is applied first.
template <typename A> inline constexpr bool IsSame<A, A> = true;

template <typename T> struct RemoveCv { using Type = T; };
template <typename T> struct RemoveCv<const T> { using Type = T; };
template <typename T> struct RemoveCv<volatile T> { using Type = T; };
template <typename T> struct RemoveCv<const volatile T> { using Type = T; };
template <typename T> using RemoveCvT = typename RemoveCv<T>::Type;

// bool is left out on purpose: printing a flag as a number is nearly always a slip.
template <typename T> constexpr bool IsIntegerImpl = false;
// char, signed char and unsigned char are three distinct types, so each needs its own entry.
template <> inline constexpr bool IsIntegerImpl<char> = true;
template <> inline constexpr bool IsIntegerImpl<signed char> = true;
template <> inline constexpr bool IsIntegerImpl<unsigned char> = true;
template <> inline constexpr bool IsIntegerImpl<short> = true;
template <> inline constexpr bool IsIntegerImpl<unsigned short> = true;
template <> inline constexpr bool IsIntegerImpl<int> = true;
template <> inline constexpr bool IsIntegerImpl<unsigned int> = true;
template <> inline constexpr bool IsIntegerImpl<long> = true;
template <> inline constexpr bool IsIntegerImpl<unsigned long> = true;
template <> inline constexpr bool IsIntegerImpl<long long> = true;
template <> inline constexpr bool IsIntegerImpl<unsigned long long> = true;
// References are not stripped, so int& is no integer here.
template <typename T> constexpr bool IsInteger = IsIntegerImpl<RemoveCvT<T>>;

template <typename T> constexpr bool IsSignedIntegerOf() {
  // The discarded branch is not instantiated, so types that cannot be built from -1 still get
  // false.
  if constexpr (IsInteger<T>) {
    // For unsigned char, -1 becomes 255, which is not below 0. Plain char follows the compiler's
    // choice of sign.
    return T(-1) < T(0);
  } else {
    return false;
  }
}
template <typename T> constexpr bool IsSignedInteger = IsSignedIntegerOf<T>();
