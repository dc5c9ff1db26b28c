// Rounding a double to single precision, including where it overflows.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/real_convert.h"
#include "support/test_files.h"

TEST(ToSingle, RoundsToNearestAndOverflowsToInfinity) {
  struct Case {
    double value;
    std::uint32_t bits;
  };
  const double largest = 340282346638528859811704183484516925440.0;   // 0x7F7FFFFF
  const double midpoint = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  const Case cases[] = {
      {0.1, 0x3DCCCCCD},
      {-0.1, 0xBDCCCCCD},
      {largest, 0x7F7FFFFF},
      {std::nextafter(midpoint, 0.0), 0x7F7FFFFF},  // just below the midpoint: largest single
      {midpoint, 0x7F800000},                       // the tie goes to the even side: infinity
      {-midpoint, 0xFF800000},
      {-std::nextafter(midpoint, 0.0), 0xFF7FFFFF},
      {1e300, 0x7F800000},
      {HUGE_VAL, 0x7F800000},
      {1e-50, 0x00000000},
      {-1e-50, 0x80000000},
      {1.401298464324817e-45, 0x00000001},  // smallest subnormal single
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(bits_of(to_single(c.value)), c.bits);
  }
  EXPECT_TRUE(std::isnan(to_single(std::nan(""))));
}
