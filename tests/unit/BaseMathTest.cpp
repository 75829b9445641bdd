#include "src/Library/Base/BaseMath.h"

#include "model/devices/Uart16550.h"
#include "model/machine/Machine.h"
#include "src/Include/BuildSettings.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

constexpr uint64_t AllOnes64 = ~0ULL;

TEST(BaseMath, MultiplyKeepsTheLow64Bits) {
  struct Case {
    uint64_t Multiplicand;
    uint32_t Multiplier;
    uint64_t Product;
  };
  // All ones is -1 modulo 2^64, so times 0xFFFFFFFF it leaves 2^64 - 0xFFFFFFFF, which is
  // 0xFFFFFFFF00000001.
  const Case Cases[] = {
      {1, 3579545, 3579545},
      {1000000, 3579545, 3579545000000ULL},
      {0x8000000000000001ULL, 2, 2},
      {AllOnes64, 0xFFFFFFFF, 0xFFFFFFFF00000001ULL},
      {AllOnes64, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Multiplicand << " * " << C.Multiplier);
    EXPECT_EQ(MulU64x32(C.Multiplicand, C.Multiplier), C.Product);
  }
}

TEST(BaseMath, DivideRoundsDown) {
  struct Case {
    uint64_t Dividend;
    uint32_t Divisor;
    uint64_t Quotient;
  };
  // 2^64 - 1 is (2^32 - 1)(2^32 + 1), hence the exact quotient 0x100000001.
  const Case Cases[] = {
      {3579545, 1000000, 3},
      {3579545000000ULL, 1000000, 3579545},
      {7159090000000ULL, 1000000, 7159090},
      {5, 7, 0},
      {AllOnes64, 1, AllOnes64},
      {AllOnes64, 0xFFFFFFFF, 0x100000001ULL},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Dividend << " / " << C.Divisor);
    EXPECT_EQ(DivU64x32(C.Dividend, C.Divisor), C.Quotient);
  }
}

TEST(BaseMath, DivideByZeroAsserts) {
  sim::Machine Machine;
  sim::Uart16550 Uart{Settings::SerialPortBase};
  Machine.Attach(Uart);
  EXPECT_THROW(DivU64x32(5, 0), sim::BreakpointTrap);
  const std::regex Expected(R"(ASSERT \[Korrin\] BaseMath\.cpp\([0-9]+\): Divisor != 0\r\n)");
  EXPECT_TRUE(std::regex_match(Uart.Transmitted(), Expected)) << Uart.Transmitted();
}

} // namespace
