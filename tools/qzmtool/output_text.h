// Names and other bytes from outside, as qzmtool writes them: file names may
// hold any byte but "/" and NUL, and neither JSON nor a line of a terminal may
// be broken by one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A JSON string literal, quotes included. Well-formed UTF-8 is kept; each byte
// that is not part of it becomes \udcXX, the code point U+DC80 + byte (as
// Python's surrogateescape reads it, so the bytes can be had back); control
// characters, U+007F to U+009F, U+2028 and U+2029 are escaped as \u00XX.
std::string json_string(std::string_view bytes);

// Text for one line of standard error: a backslash becomes \\, a line feed,
// tab and carriage return \n, \t and \r, every other control character (C1
// included) and each byte that is not well-formed UTF-8 \xNN; the rest is
// kept. No name can end the line early or send a terminal an escape sequence.
std::string line_text(std::string_view bytes);

// qzmtool's one way of writing JSON: separators, layout and strings (through
// json_string) are decided here. A container is written on one line
// ({"a": 1, "b": [2, 3]}) unless it is opened with lines: then each member
// starts a line of its own, indented two spaces a level, and the closing
// bracket another ("[]" or "{}" when empty). Numbers are written exactly as
// printf writes them with the format given.
class JsonWriter {
 public:
  JsonWriter& begin_object(bool lines = false) { return open('{', lines); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array(bool lines = false) { return open('[', lines); }
  JsonWriter& end_array() { return close(']'); }
  // The next value's name in the object open.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view bytes);
  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& number(std::int64_t value);
  JsonWriter& number(std::uint64_t value);
  JsonWriter& number(std::int32_t value) { return number(static_cast<std::int64_t>(value)); }
  JsonWriter& number(std::uint32_t value) { return number(static_cast<std::uint64_t>(value)); }
  // A double as format ("%.6g", "%.9g") prints it; a value that is not a
  // finite number comes out as printf gives it, which is the caller's to avoid.
  JsonWriter& real(double value, const char* format);

  const std::string& text() const { return out_; }

 private:
  struct Level {
    bool lines;
    bool empty;
  };
  JsonWriter& open(char bracket, bool lines);
  JsonWriter& close(char bracket);
  void before_value();
  std::vector<Level> levels_;
  bool after_key_ = false;
  std::string out_;
};
