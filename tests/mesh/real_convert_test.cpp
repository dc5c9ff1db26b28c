// to_int_trunc: toward zero, and INT32_MIN for NaN and out-of-range values.
#include "mesh/real_convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

// Truncation goes toward zero: -1.5 gives -1, 2.5 gives 2, and 2147483647.9 gives INT32_MAX. NaN,
// both infinities and values outside int32 give INT32_MIN. -2147483648.0 also yields INT32_MIN,
// which is both its truncation and the sentinel, so the two cannot be told apart.
TEST(ToIntTrunc, TruncatesOrGivesTheSentinel) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double value;
    std::int32_t expected;
  } cases[] = {
      {"NaN", std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
      {"+inf", inf, INT32_MIN},
      {"-inf", -inf, INT32_MIN},
      {"2147483647.9", 2147483647.9, INT32_MAX},
      {"2147483648.0", 2147483648.0, INT32_MIN},
      {"-2147483648.0", -2147483648.0, INT32_MIN},
      {"-2147483648.9", -2147483648.9, INT32_MIN},
      {"-2147483647.9", -2147483647.9, -2147483647},
      {"-2147483649.0", -2147483649.0, INT32_MIN},
      {"1e10", 1e10, INT32_MIN},
      {"-1e10", -1e10, INT32_MIN},
      {"-0.5", -0.5, 0},
      {"0.9999", 0.9999, 0},
      {"2.5", 2.5, 2},
      {"-1.5", -1.5, -1},
      {"-2.5", -2.5, -2},
      {"32767.99", 32767.99, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_int_trunc(c.value), c.expected);
  }
}
