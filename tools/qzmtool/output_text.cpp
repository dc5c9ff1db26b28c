// qzmtool: the two ways bytes from outside are written out.
#include "output_text.h"

#include <cstdio>  // std::snprintf

// The length (1 to 4) of the well-formed UTF-8 sequence at text[at], with its
// code point in *code; 0 when the byte there starts none (overlong forms,
// surrogates and code points past U+10FFFF are not well-formed).
static std::size_t utf8_sequence(std::string_view text, std::size_t at, char32_t* code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  // the lead byte's count of ones gives the length; its other bits start the value
  std::size_t length = 4;
  // 110xxxxx gives 2 bytes, 1110xxxx gives 3, 11110xxx gives 4; a continuation byte (10xxxxxx) or
  // a byte of the form 11111xxx starts nothing.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
  } else if ((lead & 0xF8) != 0xF0) {
    return 0;
  }
  static constexpr char32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
  // For length 2 the mask is 0x7F >> 2 = 0x1F, which keeps the lead's five value bits; for 3 it
  // keeps four bits, and for 4 it keeps three.
  char32_t value = lead & (0x7Fu >> length);
  // A sequence cut off by the end of text is malformed, e.g. a 3-byte lead with only 2 bytes left.
  if (text.size() - at < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // An overlong form decodes below its length's least value, e.g. C0 80 gives 0, which is less
  // than 0x80, so it is rejected.
  if (value < LEAST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

static void append_hex(std::string* out, const char* format, unsigned value) {
  char piece[12];
  std::snprintf(piece, sizeof piece, format, value);
  *out += piece;
}

std::string json_string(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(bytes, at, &code);
    if (length == 0) {
      append_hex(&out, "\\u%04x", 0xDC00u + static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
      append_hex(&out, "\\u%04x", static_cast<unsigned>(code));
    } else {
      out.append(bytes.substr(at, length));
    }
    at += length;
  }
  return out + "\"";
}

std::string line_text(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code = 0;
    const std::size_t length = utf8_sequence(bytes, at, &code);
    // A malformed byte leaves length at 0 and code at 0, and goes down the byte-escape path below.
    if (length == 0 || (code >= 0x7F && code <= 0x9F) || code < 0x20) {
      const char* named = code == '\n' ? "\\n" : code == '\t' ? "\\t" : code == '\r' ? "\\r" : nullptr;
      // Only newline, tab and carriage return get short escapes; these are always one byte.
      if (length == 1 && named != nullptr) {
        out += named;
        ++at;
        continue;
      }
      // each byte of it, so a C1 control shows as the bytes it came as
      const std::size_t count = length == 0 ? 1 : length;
      // A C1 control is two bytes in UTF-8, e.g. U+0085 shows as \xc2\x85.
      for (std::size_t k = 0; k < count; ++k) append_hex(&out, "\\x%02x", static_cast<unsigned char>(bytes[at + k]));
      at += count;
      continue;
    }
    if (code == '\\') {
      // The backslash is doubled so that the escapes written here cannot be mistaken for bytes of
      // the input.
      out += "\\\\";
    } else {
      out.append(bytes.substr(at, length));
    }
    at += length;
  }
  return out;
}

// After a key, no separator is written; at the top level there is none either; inside a container,
// each value but the first is preceded by a comma, and in a lines container by a newline and 2
// spaces per open level.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += level.lines ? "," : ", ";
  if (level.lines) out_.append(1, '\n').append(2 * levels_.size(), ' ');
  level.empty = false;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  out_ += json_string(name);
  out_ += ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::open(char bracket, bool lines) {
  before_value();
  out_ += bracket;
  // The new level starts empty, so its first value gets no comma.
  levels_.push_back(Level{lines, true});
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  // The level is popped before indenting, so the closing bracket lines up with its parent: depth 1
  // closes at 0 spaces. An empty lines container closes on its own line, e.g. "{}".
  const Level level = levels_.back();
  levels_.pop_back();
  if (level.lines && !level.empty) out_.append(1, '\n').append(2 * levels_.size(), ' ');
  out_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view bytes) {
  before_value();
  out_ += json_string(bytes);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::real(double value, const char* format) {
  before_value();
  char text[40];
  // The caller supplies the format; snprintf truncates anything past 39 characters.
  std::snprintf(text, sizeof text, format, value);
  out_ += text;
  return *this;
}
