// Registers declared once: a register is a small type holding its offset, its width and its named
// fields, each a bit range (high bit, low bit) as the datasheet gives it. Code then reads as
// "place the opcode, set the divisor latch access bit" instead of shifts, and a field wider than
// its register, or a constant too wide for its field, fails to compile.
#pragma once

#include <stdint.h>

template <typename T, unsigned HighBit, unsigned LowBit> struct RegisterField {
  static_assert(HighBit >= LowBit, "a field's high bit is at or above its low bit");
  static_assert(HighBit < sizeof(T) * 8, "a field fits in its register");

  static constexpr unsigned High = HighBit;
  static constexpr unsigned Low = LowBit;
  static constexpr unsigned Width = HighBit - LowBit + 1;
  // The largest value the field holds, right-aligned.
  static constexpr T Max =
      Width == sizeof(T) * 8 ? static_cast<T>(~T{0}) : static_cast<T>((uint64_t{1} << Width) - 1);
  static constexpr T Mask = static_cast<T>(Max << Low);

  // The field's value, right-aligned.
  static constexpr T Extract(T RegisterValue) {
    return static_cast<T>((RegisterValue >> Low) & Max);
  }
  static constexpr bool IsSet(T RegisterValue) { return (RegisterValue & Mask) != 0; }
  // Value moved into the field; bits beyond the field's width are dropped.
  static constexpr T Place(T Value) { return static_cast<T>((Value & Max) << Low); }
  // RegisterValue with the field replaced by Value.
  static constexpr T Insert(T RegisterValue, T Value) {
    return static_cast<T>((RegisterValue & static_cast<T>(~Mask)) | Place(Value));
  }
  // A constant moved into the field, checked at compile time.
  template <uint64_t Value> static constexpr T Constant() {
    static_assert(Value <= Max, "the constant is too wide for the field");
    return Place(static_cast<T>(Value));
  }
};

// A register: its offset (from whatever base its block has) and width. Its fields are declared
// inside it, as Field<High, Low> or Bit<N>, so each reads as Register::Field.
template <typename T, uint64_t OffsetValue> struct Register {
  using Type = T;
  static constexpr uint64_t Offset = OffsetValue;
  template <unsigned HighBit, unsigned LowBit> using Field = RegisterField<T, HighBit, LowBit>;
  template <unsigned BitNumber> using Bit = RegisterField<T, BitNumber, BitNumber>;
};
