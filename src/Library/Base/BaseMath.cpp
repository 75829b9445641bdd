/*
 * Plain 64-bit arithmetic by a 32-bit operand, where a zero divisor asserts and, if execution
 * continues, yields 0.
 */
#include "src/Library/Base/BaseMath.h"

#include "src/Include/DebugAssert.h"

uint64_t MulU64x32(uint64_t Multiplicand, uint32_t Multiplier) {
  return Multiplicand * Multiplier;
}

uint64_t DivU64x32(uint64_t Dividend, uint32_t Divisor) {
  KORRIN_ASSERT_TEXT(Divisor != 0, "Divisor != 0");
  if (Divisor == 0) {
    return 0; // a debugger resumed past the assertion
  }
  return Dividend / Divisor;
}
