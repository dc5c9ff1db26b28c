// Real-number conversions shared by the readers, the geometry and the writer.
#pragma once

#include <cmath>  // std::fabs
#include <cstdint>
#include <limits>

// Rounds toward zero. NaN and values outside the signed 32-bit range give
// INT32_MIN, never undefined behaviour. Narrower fields take the low bits.
inline std::int32_t to_int_trunc(double value) {
  // the comparisons are false for NaN, so it falls through to the sentinel;
  // inside the range the conversion itself truncates toward zero
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
  return INT32_MIN;
}

// Rounds to the nearest single, ties to even, giving an infinity of its sign
// beyond the single range, as IEEE 754 does; spelled out because the language
// leaves an out-of-range conversion undefined.
inline float to_single(double value) {
  constexpr float LARGEST = std::numeric_limits<float>::max();
  constexpr float INF = std::numeric_limits<float>::infinity();
  // 2^128 - 2^103: the midpoint between the largest single and 2^128, which
  // rounds up (the largest single has an odd significand)
  constexpr double OVERFLOW_AT = 340282356779733661637539395458142568448.0;
  if (std::fabs(value) <= LARGEST || value != value) return static_cast<float>(value);
  if (value >= OVERFLOW_AT) return INF;
  if (value <= -OVERFLOW_AT) return -INF;
  return value > 0 ? LARGEST : -LARGEST;
}
