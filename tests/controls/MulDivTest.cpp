#include "controls/MulDiv.h"

#include <gtest/gtest.h>

namespace {

struct TMulDivCase {
  int32_t a, b, c, expected;
};

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsAsWindowsDoes) {
  const TMulDivCase cases[] = {
      {1, 1, 2, 1},           // 0.5
      {-1, 1, 2, -1},         // -0.5
      {5, 1, 2, 3},           // 2.5: away from zero, not to even
      {-5, 1, 2, -3},         // -2.5
      {7, 1, -2, -4},         // negative divisor
      {-7, -1, -2, -4},       // two negatives make a negative divisor's result
      {10, 20, 3, 67},        // 66.67
      {10, 20, 6, 33},        // 33.33
      {0, 255, 0, -1},        // zero divisor: -1, also for a zero product
      {12, 255, 0, -1},       //
      {0x7FFFFFFF, 2, 1, -1}, // beyond 32 bits
      {0x40000000, 2, 1, -1},
      {0x40000000, -2, 1, INT32_MIN},                   // exactly the lowest value still fits
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, // 64-bit intermediate
      {24, 127, 49, 62},                                // 62.2
      {25, 255, 49, 130},                               // 130.1
  };
  for (const TMulDivCase& t : cases)
    EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << " * " << t.b << " / " << t.c;
}

} // namespace
