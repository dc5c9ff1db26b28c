// Real-to-integer conversion shared by the readers and the writer.
#pragma once

#include <cstdint>

// Rounds toward zero. NaN and values outside the signed 32-bit range give
// INT32_MIN, never undefined behaviour. Narrower fields take the low bits.
std::int32_t to_int_trunc(double value);
