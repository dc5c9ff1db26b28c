// The decimal parser: same value and same range-error outcome as strtod for
// every plain decimal number, and no number for the forms strtod reads beyond that.
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>  // HUGE_VAL
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ERRNO_SENTINEL = 4242;  // no real errno value
constexpr int ERRNO_CHANGED = -1;     // ours changed the caller's errno

std::uint64_t bits64(double value) { return std::bit_cast<std::uint64_t>(value); }

struct Outcome {
  std::uint64_t bits;
  int errno_after;  // ERRNO_SENTINEL when the call left errno alone
};

// Ours reports a range error as strtod's errno would show it; the caller's
// errno itself must come back untouched.
Outcome ours(const std::string& text) {
  errno = ERRNO_SENTINEL;
  bool range_error = false;
  const double value = decimal_to_double(text.c_str(), &range_error);
  if (errno != ERRNO_SENTINEL) return {bits64(value), ERRNO_CHANGED};
  return {bits64(value), range_error ? ERANGE : ERRNO_SENTINEL};
}

Outcome reference(const std::string& text) {
  errno = ERRNO_SENTINEL;
  const double value = std::strtod(text.c_str(), nullptr);
  return {bits64(value), errno};
}

// Compares with strtod; returns false (after reporting) on a difference.
bool same_as_strtod(const std::string& text) {
  const Outcome a = ours(text);
  const Outcome b = reference(text);
  if (a.bits == b.bits && a.errno_after == b.errno_after) return true;
  ADD_FAILURE() << "\"" << text << "\": bits " << std::hex << a.bits << " vs strtod " << b.bits << std::dec
                << ", errno " << a.errno_after << " vs strtod " << b.errno_after;
  return false;
}

TEST(Decimal, SpanCoversOnlyThePlainDecimalForm) {
  struct Case {
    const char* text;
    std::size_t span;
  };
  const Case cases[] = {
      {"12", 2},
      {" \t\n\v\f\r-1.5e+3x", 13},
      {"+.5", 3},
      {"5.", 2},
      {"1e", 1},
      {"1e+", 1},
      {"1E-x", 1},
      {"1e5e3", 3},
      {"1.2.3", 3},
      {"0x10", 1},
      {".", 0},
      {"-.", 0},
      {"+", 0},
      {"", 0},
      {"   ", 0},
      {"e5", 0},
      {"inf", 0},
      {"nan", 0},
      {"--1", 0},
      {"+-1", 0},
      {"\xa0"
       "1",
       0},
      {"1,5", 1},
      {"007.50", 6},
      {"1e0007", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decimal_span(c.text), c.span);
  }
}

// Forms that strtod would read further (or at all) but that are no numbers
// here; and the edges of the exponent, which must not swallow the e.
TEST(Decimal, FormsBeyondPlainDecimalReadAsWhatPrecedesThem) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"inf", 0.0},   {"-inf", 0.0},   {"INFINITY", 0.0}, {"nan", 0.0},        {"nan(1)", 0.0},       {"0x10", 0.0},
      {"0x1p3", 0.0}, {"-0x10", -0.0}, {"1e", 1.0},       {"1e+", 1.0},        {"1e-", 1.0},          {"2.5E+x", 2.5},
      {".", 0.0},     {"-.", 0.0},     {"+.5", 0.5},      {"-.25e1", -2.5},    {" \t\n\v\f\r7", 7.0}, {"\t-3", -3.0},
      {"", 0.0},      {"-", 0.0},      {"-0", -0.0},      {"-0.0e-999", -0.0}, {"0e999", 0.0},        {"12abc", 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome got = ours(c.text);
    EXPECT_EQ(got.bits, bits64(c.value));
    EXPECT_EQ(got.errno_after, ERRNO_SENTINEL);
  }
}

// The range errors the ASC reader relies on, stated outright.
TEST(Decimal, RangeErrorsAsTheCLibraryReportsThem) {
  struct Case {
    const char* text;
    double value;
    int errno_after;
  };
  const double inf = HUGE_VAL;
  const Case cases[] = {
      {"1e309", inf, ERANGE},
      {"-1e309", -inf, ERANGE},
      {"1e-400", 0.0, ERANGE},
      {"-1e-400", -0.0, ERANGE},
      {"1e-50", 1e-50, ERRNO_SENTINEL},
      {"1e40", 1e40, ERRNO_SENTINEL},
      {"1.7976931348623157e308", 1.7976931348623157e308, ERRNO_SENTINEL},
      {"2.2250738585072014e-308", 2.2250738585072014e-308, ERRNO_SENTINEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome got = ours(c.text);
    EXPECT_EQ(got.bits, bits64(c.value));
    EXPECT_EQ(got.errno_after, c.errno_after);
  }
}

// Whatever errno holds before the call, a number gives the value and range
// error it gives with errno 0, and errno holds the same afterwards: an earlier
// range error hides no later one.
TEST(Decimal, CallersErrnoNeitherDecidesNorChanges) {
  const char* const texts[] = {"1e-400", "-1e309", "1e-310", "1e-50", "2.5", "12345678901234567890e-30", "x"};
  for (const int caller_errno : {EDOM, ERANGE, EINVAL, ERRNO_SENTINEL}) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + " after errno " + std::to_string(caller_errno));
      errno = 0;
      bool expected_range_error = false;
      const double expected = decimal_to_double(text, &expected_range_error);
      EXPECT_EQ(errno, 0);
      errno = caller_errno;
      bool range_error = !expected_range_error;
      const double value = decimal_to_double(text, &range_error);
      EXPECT_EQ(errno, caller_errno);
      EXPECT_EQ(bits64(value), bits64(expected));
      EXPECT_EQ(range_error, expected_range_error);
    }
  }
}

// Numbers at the edges of the exact path, of the range and of rounding.
const char* const BOUNDARY_TEXTS[] = {
    // the largest double, and just past the point where it rounds to infinity
    "1.7976931348623157e308",
    "1.7976931348623158e308",
    "1.7976931348623159e308",
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775872070963302864166"
    "9288791094655554785194040263065748867150582068190890200070838367627385484581771153176447573027006985557136695962"
    "2842914819860834936475292719074168444365510704342711559699508093042880177904174497791",
    "1e308",
    "9.99999e308",
    "1e309",
    "-1e309",
    "0.1e309",
    "10e308",
    // normal and subnormal edges, and total underflow
    "2.2250738585072014e-308",
    "2.2250738585072013e-308",
    "2.2250738585072011e-308",
    "2.2250738585072009e-308",
    "1e-308",
    "1e-310",
    "4.9406564584124654e-324",
    "5e-324",
    "3e-324",
    "2.4703282292062328e-324",
    "2.4703282292062327e-324",
    "2.4703282292062e-324",
    "1e-323",
    "1e-324",
    "1e-330",
    "-1e-330",
    "1e-400",
    "0.0000001e-317",
    "0e-400",
    "0e400",
    // the exact powers of ten and their neighbours
    "1e22",
    "1e23",
    "1e-22",
    "1e-23",
    "9e22",
    "9e-22",
    "123456789012345e22",
    "123456789012345e-22",
    "123456789012345e23",
    "123456789012345e-23",
    "0.000000000000000000000001",
    "1000000000000000000000000",
    "0.1",
    "0.3",
    "2.5e-1",
    // 15, 16 and 17 significant digits
    "999999999999999",
    "9999999999999999",
    "99999999999999999",
    "9007199254740993",
    "9007199254740992",
    "9007199254740991",
    "900719925474099.3",
    "0.1000000000000001",
    "1.00000000000000011102230246251565404236316680908203125",
    "1.000000000000000111022302462515654042363166809082031251",
    "4.35679070465890e-1",
    "8.98846567431158e307",
    "3.4028234663852886e38",
    "3.4028235677973366e38",
    "1.40129846432481707e-45",
    "7.00649232162408535e-46",
    // many digits, leading zeros, and long exponents
    "000000000000000000000000000000000000001",
    "0.000000000000000000000000000000000000001",
    "1234567890123456789012345678901234567890e-40",
    "1e0000000000000000000000000000000000000022",
    "1e-0000000000000000000000000000000000000022",
    "1e99999999999999999999",
    "1e-99999999999999999999",
    "-0.0000000000000000000000000000000000e+99999",
};

TEST(Decimal, BoundaryNumbersMatchStrtod) {
  for (const char* text : BOUNDARY_TEXTS) same_as_strtod(text);
}

// A string of the plain decimal form, sometimes with leading white space and
// trailing text that strtod also stops at.
std::string random_decimal(std::mt19937_64& rng) {
  auto pick = [&rng](std::uint64_t n) { return static_cast<int>(rng() % n); };
  std::string text;
  if (pick(8) == 0) {
    const char spaces[] = " \t\n\v\f\r";
    for (int k = 1 + pick(3); k > 0; --k) text += spaces[pick(6)];
  }
  const int sign = pick(3);
  if (sign == 1) text += '+';
  if (sign == 2) text += '-';

  // 15, 16 and 17 digits decide between the exact path and strtod: favour them
  const int digit_count = pick(4) == 0 ? 15 + pick(3) : 1 + pick(25);
  std::string digits;
  const int style = pick(6);
  for (int k = 0; k < digit_count; ++k) {
    char d = static_cast<char>('0' + pick(10));
    if (style == 1 && k > 0) d = '0';                         // a power of ten times a digit
    if (style == 2 && k > digit_count / 2) d = '9';           // just below a round number
    if (style == 3 && k == 0) d = '0';                        // leading zeros
    if (style == 4 && k + 1 < digit_count && k > 0) d = '0';  // two digits far apart
    digits += d;
  }
  const int point = pick(digit_count + 2);  // 0: none; else before digit point - 1
  if (point == 0) {
    text += digits;
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point - 1)) + "." +
            digits.substr(static_cast<std::size_t>(point - 1));
  }

  if (pick(3) != 0) {
    static const int EDGES[] = {0,   1,   14,  15,  16,  17,  21,  22,  23,  37,  38,  39,  44,  45,  46,  290, 300,
                                305, 306, 307, 308, 309, 310, 315, 320, 322, 323, 324, 325, 326, 330, 340, 345, 400};
    int exponent = pick(2) == 0 ? EDGES[pick(sizeof EDGES / sizeof EDGES[0])] : pick(351);
    // move the edge by the digits, so that the value itself lands near it
    if (pick(2) == 0) exponent -= point == 0 ? digit_count - 1 : point - 2;
    const bool negative = exponent < 0 || pick(2) == 0;
    text += pick(2) == 0 ? 'e' : 'E';
    const int exponent_sign = pick(3);
    if (negative) {
      text += '-';
    } else if (exponent_sign == 1) {
      text += '+';
    }
    if (pick(10) == 0) text += "00";
    text += std::to_string(exponent < 0 ? -exponent : exponent);
  }
  if (pick(10) == 0) {
    const char* const tails[] = {"e", "E+", "e-", ".", "z", " 7", ",5", "e+z", "E"};
    text += tails[pick(sizeof tails / sizeof tails[0])];
  }
  return text;
}

// A build with fast_float also has the standard way that a build without it
// takes: both give the same bits and range errors, on the edges, on the forms
// that are no numbers here and on the random table.
TEST(Decimal, FastFloatAndTheStandardWayAgree) {
  if (!DECIMAL_FAST_FLOAT) GTEST_SKIP() << "built without fast_float: the standard way alone";
  std::vector<std::string> texts(std::begin(BOUNDARY_TEXTS), std::end(BOUNDARY_TEXTS));
  for (const char* text :
       {"inf", "-inf", "nan", "0x10",   "-0x10", "--1",   "+-1",       "-+1",   "+.5",   "-.",  ".",  "-",
        "",    "1e",   "1e+", "2.5E+x", "-0",    "0e999", "-0.0e-999", "12abc", " \t-3", ".e1", "+e1"}) {
    texts.emplace_back(text);
  }
  std::mt19937_64 rng(20261213);
  for (int i = 0; i < 100000; ++i) texts.push_back(random_decimal(rng));
  int failures = 0;
  for (const std::string& text : texts) {
    bool fast_error = false;
    bool standard_error = false;
    const double fast = decimal_to_double(text.c_str(), &fast_error);
    const double standard = decimal_to_double_standard(text.c_str(), &standard_error);
    if (bits64(fast) == bits64(standard) && fast_error == standard_error) continue;
    ADD_FAILURE() << "\"" << text << "\": bits " << std::hex << bits64(fast) << " vs " << bits64(standard) << std::dec
                  << ", range error " << fast_error << " vs " << standard_error;
    if (++failures == 20) break;
  }
}

TEST(Decimal, RandomTableMatchesStrtodBitForBitAndInErrno) {
  std::mt19937_64 rng(20240605);
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 20; ++i) {
    if (!same_as_strtod(random_decimal(rng))) ++failures;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace

namespace {

TEST(Decimal, FloatAsWrittenIsTheShortestTextThatReadsBack) {
  // what std::to_chars(float) writes, read back as a double: a file's unit
  // of 0.0254 is 0.0254, not the single's 0.0253999997...
  const struct {
    float value;
    double written;
  } cases[] = {
      {0.0254f, 0.0254},
      {0.01f, 0.01},
      {1.0f, 1.0},
      {-2.54f, -2.54},
      {100.0f, 100.0},
      {1e10f, 1e10},
      // fixed notation is as short as 1.2345679e+08, and an integer is
      // written with all its figures
      {123456789.0f, 123456792.0},
      // 2^87: the nearest eight figures, 1.5474250e26, read back as the
      // single below, which lies closer than the one above
      {0x1p87f, 1.5474251e26},
      {std::numeric_limits<float>::denorm_min(), 1e-45},
      {std::numeric_limits<float>::max(), 3.4028235e38},
      {-0.0f, -0.0},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    errno = ERRNO_SENTINEL;
    EXPECT_EQ(bits64(float_as_written(c.value)), bits64(c.written)) << c.value;
    EXPECT_EQ(errno, ERRNO_SENTINEL) << c.value;
  }
}

}  // namespace
