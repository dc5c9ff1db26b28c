// Names and other bytes from outside, as qzmtool writes them: file names may
// hold any byte but "/" and NUL, and neither JSON nor a line of a terminal may
// be broken by one.
#pragma once

#include <string>
#include <string_view>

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
