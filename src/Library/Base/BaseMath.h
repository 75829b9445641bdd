#pragma once

#include <stdint.h>

// Low 64 bits of the product.
uint64_t MulU64x32(uint64_t Multiplicand, uint32_t Multiplier);
// Quotient rounded down; asserts "Divisor != 0".
uint64_t DivU64x32(uint64_t Dividend, uint32_t Divisor);
