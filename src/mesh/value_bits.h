// Float bits for comparing and hashing values. The two zeros are one value
// and write the same bytes, yet differ in their sign bit, which sums and
// fmin/fmax give either way by compiler and library; only +0 is kept here.
// A NaN still matches only its own bits.
#pragma once

#include <bit>
#include <cstdint>

inline float without_negative_zero(float value) { return value == 0.0f ? 0.0f : value; }

inline std::uint32_t value_bits(float value) { return std::bit_cast<std::uint32_t>(without_negative_zero(value)); }
