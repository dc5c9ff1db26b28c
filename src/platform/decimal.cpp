// Decimal conversion: an exact fast path for short numbers, strtod for the rest.
#include "platform/decimal.h"

#include <cstdint>
#include <cstdlib>  // std::strtod
#include <cstring>  // std::memcpy
#include <string>

static bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t decimal_span(const char* text) {
  std::size_t i = 0;
  while (is_space(text[i])) ++i;
  if (text[i] == '+' || text[i] == '-') ++i;
  std::size_t digits = 0;
  while (is_digit(text[i])) ++i, ++digits;
  if (text[i] == '.') {
    ++i;
    while (is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (text[i] == 'e' || text[i] == 'E') {
    std::size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (is_digit(text[j])) {
      while (is_digit(text[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Powers of ten that a double holds exactly.
static constexpr double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// When the digits form an integer m below 2^53 and the decimal exponent e lies
// within -22..22, both m and 10^|e| are exact doubles, so one multiplication or
// division rounds once and gives the correctly rounded value, as strtod does.
// Such a value is never out of range. Returns false where this does not apply.
static bool fast_decimal(const char* p, const char* end, double* value) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  bool point = false;
  for (; p < end && (is_digit(*p) || *p == '.'); ++p) {
    if (*p == '.') {
      point = true;
      continue;
    }
    if (significant == 0 && *p == '0') {
      if (point) --exponent;
      continue;
    }
    if (significant == 15) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    ++significant;
    if (point) --exponent;
  }
  if (p < end) {  // the exponent: 'e', a sign, digits
    ++p;
    bool exponent_negative = false;
    if (*p == '+' || *p == '-') exponent_negative = (*p++ == '-');
    int written = 0;
    for (; p < end; ++p) {
      if (written > 1000) return false;
      written = written * 10 + (*p - '0');
    }
    exponent += exponent_negative ? -written : written;
  }
  double result = static_cast<double>(mantissa);
  if (mantissa != 0) {
    if (exponent < -22 || exponent > 22) return false;
    result = exponent < 0 ? result / EXACT_POWERS[-exponent] : result * EXACT_POWERS[exponent];
  }
  *value = negative ? -result : result;
  return true;
}

double decimal_to_double(const char* text) {
  const std::size_t span = decimal_span(text);
  if (span == 0) return 0.0;
  const char* start = text;
  while (is_space(*start)) ++start;
  const char* end = text + span;
  double value;
  if (fast_decimal(start, end, &value)) return value;
  // strtod would read on into forms that are no numbers here ("1e5x" is fine,
  // but "0x10" or "infinity" are not), so it gets a copy of the span alone
  const std::size_t length = static_cast<std::size_t>(end - start);
  char local[128];
  if (length < sizeof local) {
    std::memcpy(local, start, length);
    local[length] = '\0';
    return std::strtod(local, nullptr);
  }
  const std::string copy(start, length);
  return std::strtod(copy.c_str(), nullptr);
}
