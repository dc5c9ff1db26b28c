// Real-to-integer conversion shared by the readers and the writer.
#include "mesh/real_convert.h"

#include <cmath>  // std::trunc

std::int32_t to_int_trunc(double value) {
  // the comparisons are false for NaN, so it falls through to the sentinel
  if (value > -2147483649.0 && value < 2147483648.0) {
    return static_cast<std::int32_t>(std::trunc(value));
  }
  return INT32_MIN;
}
