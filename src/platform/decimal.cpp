// Decimal conversion: fast_float where the build found it; else an exact fast
// path for short numbers and strtod for the rest. Both give strtod's bits.
#include "platform/decimal.h"

#include <cerrno>
#include <cfloat>  // DBL_MIN
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>  // std::strtod
#include <cstring>  // std::memcpy, std::strlen
#include <string>

#ifdef QZM_WITH_FAST_FLOAT
#include <fast_float/fast_float.h>

#include <system_error>
const bool DECIMAL_FAST_FLOAT = true;
#else
const bool DECIMAL_FAST_FLOAT = false;
#endif

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Powers of ten that a double holds exactly.
static constexpr double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number read in one pass: where its text ends, its sign, and its digits as
// an integer mantissa (at most 15 significant digits) and a decimal exponent.
struct DecimalParts {
  const char* start;  // after the white space
  const char* end;    // behind the last character of the number
  bool negative;
  bool short_mantissa;  // false when more than 15 significant digits were seen
  std::uint64_t mantissa;
  int exponent;
};

// Reads the plain decimal form at text; false when no digit is there.
static bool scan_decimal(const char* text, DecimalParts* parts) {
  const char* p = text;
  while (is_space(*p)) ++p;
  parts->start = p;
  parts->negative = false;
  if (*p == '+' || *p == '-') parts->negative = (*p++ == '-');
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  int digits = 0;
  bool point = false;
  for (;; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(*p)) break;
    ++digits;
    if (significant == 0 && *p == '0') {  // a leading zero only moves the point
      if (point) --exponent;
      continue;
    }
    if (significant < 15) {  // a longer mantissa goes to strtod whole
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
      if (point) --exponent;
    }
    ++significant;
  }
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (*q == '+' || *q == '-') exponent_negative = (*q++ == '-');
    if (is_digit(*q)) {
      int written = 0;
      for (; is_digit(*q); ++q) {
        if (written < 100000) written = written * 10 + (*q - '0');
      }
      exponent += exponent_negative ? -written : written;
      p = q;
    }
  }
  parts->end = p;
  parts->short_mantissa = significant <= 15;
  parts->mantissa = mantissa;
  parts->exponent = exponent;
  return true;
}

std::size_t decimal_span(const char* text) {
  DecimalParts parts;
  return scan_decimal(text, &parts) ? static_cast<std::size_t>(parts.end - text) : 0;
}

// strtod reports a range error through errno alone: the caller's value is
// put aside for the call and given back.
static double strtod_checked(const char* text, bool* range_error) {
  const int caller_errno = errno;
  errno = 0;
  const double value = std::strtod(text, nullptr);
  *range_error = errno == ERANGE;
  errno = caller_errno;
  return value;
}

double decimal_to_double_standard(const char* text, bool* range_error) {
  *range_error = false;
  DecimalParts parts;
  if (!scan_decimal(text, &parts)) return 0.0;
  // When the digits form an integer m below 2^53 and the decimal exponent e
  // lies within -22..22, both m and 10^|e| are exact doubles, so one
  // multiplication or division rounds once and gives the correctly rounded
  // value, as strtod does. Such a value is never out of range.
  if (parts.short_mantissa && (parts.mantissa == 0 || (parts.exponent >= -22 && parts.exponent <= 22))) {
    double value = static_cast<double>(parts.mantissa);
    if (parts.mantissa != 0) {
      value = parts.exponent < 0 ? value / EXACT_POWERS[-parts.exponent] : value * EXACT_POWERS[parts.exponent];
    }
    return parts.negative ? -value : value;
  }
  // strtod would read on into forms that are no numbers here ("0x10",
  // "infinity"), so it gets a copy of the number alone
  const std::size_t length = static_cast<std::size_t>(parts.end - parts.start);
  char local[128];
  if (length < sizeof local) {
    std::memcpy(local, parts.start, length);
    local[length] = '\0';
    return strtod_checked(local, range_error);
  }
  const std::string copy(parts.start, length);
  return strtod_checked(copy.c_str(), range_error);
}

double decimal_to_double(const char* text, bool* range_error) {
  return decimal_to_double(text, text + std::strlen(text), range_error);
}

double decimal_to_double(const char* text, [[maybe_unused]] const char* end, bool* range_error) {
#ifdef QZM_WITH_FAST_FLOAT
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // fast_float reads a minus itself and "inf" or "nan": only a digit or a
  // point may follow the one sign the plain form allows
  if (is_digit(*p) || *p == '.') {
    double value = 0.0;
    const fast_float::from_chars_result read = fast_float::from_chars(p, end, value);
    // Both round correctly, so a normal result is strtod's, with no range
    // error. Zero, results near the subnormals (where the C library's
    // underflow report depends on tininess) and overflow take the standard
    // way, which reports range errors as strtod does.
    if (read.ec == std::errc() && std::fabs(value) >= 2 * DBL_MIN && std::fabs(value) <= DBL_MAX) {
      *range_error = false;
      return negative ? -value : value;
    }
  }
#endif
  return decimal_to_double_standard(text, range_error);
}

// 10^n: the first mantissa with more than n figures.
static constexpr std::uint32_t DIGIT_LIMITS[] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};

// The digits and decimal exponent of magnitude to digits significant figures,
// nearest first (snprintf's %e): magnitude is about *mantissa * 10^(*exponent
// - digits + 1). Any decimal point the locale uses is skipped.
static void round_to_digits(float magnitude, int digits, std::uint32_t* mantissa, int* exponent) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(magnitude));
  const char* p = text;
  *mantissa = 0;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (is_digit(*p)) *mantissa = *mantissa * 10 + static_cast<std::uint32_t>(*p - '0');
  }
  *exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

// mantissa * 10^power as text with no decimal point, which strtof and strtod
// read alike in every locale.
static void scaled_text(std::uint32_t mantissa, int power, char* text, std::size_t size) {
  std::snprintf(text, size, "%lue%d", static_cast<unsigned long>(mantissa), power);
}

static bool reads_back_as(const char* text, float magnitude) {
  const int caller_errno = errno;  // strtof sets ERANGE for subnormals
  const bool same = std::strtof(text, nullptr) == magnitude;
  errno = caller_errno;
  return same;
}

double float_as_written(float value) {
  // "0", "-0", "inf", "nan": read back as what they were
  if (!std::isfinite(value) || value == 0.0f) return value;
  const float magnitude = std::fabs(value);
  const double sign = std::signbit(value) ? -1.0 : 1.0;
  for (int digits = 1; digits <= 9; ++digits) {
    std::uint32_t nearest = 0;
    int exponent = 0;
    round_to_digits(magnitude, digits, &nearest, &exponent);
    // the nearest figures, and the next above: below a power of two the
    // neighbour is half as far, so the nearest can miss on that side alone
    for (std::uint32_t mantissa = nearest; mantissa <= nearest + 1; ++mantissa) {
      if (mantissa == DIGIT_LIMITS[digits]) break;  // one figure more: not this length
      char text[48];
      scaled_text(mantissa, exponent - digits + 1, text, sizeof text);
      if (!reads_back_as(text, magnitude)) continue;
      // to_chars writes fixed notation where it is no longer than
      // scientific; an integer is then written with all its figures
      const int scientific = digits + (digits > 1 ? 1 : 0) + 4;  // d.ddde+XX
      const int fixed = exponent >= digits - 1 ? exponent + 1 : exponent >= 0 ? digits + 1 : digits + 1 - exponent;
      if (fixed <= scientific && exponent >= digits - 1) return sign * static_cast<double>(magnitude);
      bool range_error = false;
      return sign * decimal_to_double(text, &range_error);
    }
  }
  return value;  // nine figures always read back
}
