// qzmtool's JSON writer: the layouts its reports use, and the strings and
// numbers in them, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "output_text.h"

// Each case drives a fresh JsonWriter through its lambda and compares text() with the expected
// bytes exactly; no case ends with a line break.
TEST(JsonWriter, WritesEachLayoutAndValueAsTheReportsShowThem) {
  struct Case {
    const char* what;
    std::function<void(JsonWriter&)> write;
    const char* expected;
  } cases[] = {
      {"one line, nested",
       [](JsonWriter& j) {
         j.begin_object().key("a").number(std::int64_t{-3}).key("b").begin_array();
         // The largest std::uint64_t value prints with all its digits, so unsigned numbers are
         // written without going through a double.
         j.number(std::uint64_t{18446744073709551615u}).null().boolean(false).end_array();
         j.key("c").begin_object().end_object().end_object();
       },
       R"({"a": -3, "b": [18446744073709551615, null, false], "c": {}})"},
      {"lines, with one-line members and an empty array",
       [](JsonWriter& j) {
         // Passing true puts one member per line, indented two spaces a level; members opened
         // without it stay on one line, and an empty array in line layout still prints as [].
         j.begin_object(true).key("objects").begin_array(true);
         j.begin_object().key("n").number(std::int32_t{1}).end_object();
         j.begin_object().key("n").number(std::int32_t{2}).end_object();
         j.end_array().key("faults").begin_array(true).end_array().end_object();
       },
       "{\n  \"objects\": [\n    {\"n\": 1},\n    {\"n\": 2}\n  ],\n  \"faults\": []\n}"},
      {"reals as the format prints them",
       [](JsonWriter& j) {
         // real formats with the printf-style pattern it is given, so %.6g prints 2.0 as 2 and
         // 0.1234567 as 0.123457.
         j.begin_array().real(0.1234567, "%.6g").real(1.0 / 3.0, "%.9g").real(2.0, "%.6g").end_array();
       },
       "[0.123457, 0.333333333, 2]"},
      {"strings: kept UTF-8, controls, and a stray byte as a lone surrogate",
       [](JsonWriter& j) { j.begin_array().string("\xC3\xA9\t\"\\").string("a\xFFz").string("").end_array(); },
       R"(["é\u0009\"\\", "a\udcffz", ""])"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    JsonWriter json;
    k.write(json);
    EXPECT_EQ(json.text(), k.expected);
  }
}
