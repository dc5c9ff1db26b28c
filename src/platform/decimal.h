// Decimal text to double, in the manner of strtod but for the plain decimal
// form only: white space, an optional sign, digits with at most one point, and
// an exponent only where digits follow the e. inf, nan and hexadecimal forms
// are not numbers here.
#pragma once

#include <cstddef>

// Length of the plain decimal number at the start of text (after its leading
// white space, which the length includes); 0 when no digit is there.
std::size_t decimal_span(const char* text);

// The value of the number at the start of text, correctly rounded; 0.0 when
// there is none. *range_error becomes true where strtod would set errno to
// ERANGE (overflow and underflow), else false. errno is left as the caller
// had it, so that no result depends on it.
double decimal_to_double(const char* text, bool* range_error);

// The same for text whose terminating NUL is at end, for a caller that knows
// where its line ends and reads several numbers of it.
double decimal_to_double(const char* text, const char* end, bool* range_error);

// Whether decimal_to_double parses with fast_float (the build found its
// header) rather than with the standard library alone.
extern const bool DECIMAL_FAST_FLOAT;

// decimal_to_double with the standard library alone, as a build without
// fast_float parses: the same bits and range errors.
double decimal_to_double_standard(const char* text, bool* range_error);

// The double of the text std::to_chars(float) writes for value (its plain,
// shortest form): the shortest decimal that reads back as value, the nearest
// of several, or the exact value where that text is an integer in fixed
// notation ("123456792" for 123456789.0f). Made with snprintf and strtof,
// which every C library has, and read without the locale's decimal point.
double float_as_written(float value);
