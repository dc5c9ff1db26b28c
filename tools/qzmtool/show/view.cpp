// qzmtool view: the model's QZM bytes, base64 inside the viewer page.
#include "show/view.h"

#include <algorithm>  // std::sort
#include <cstdio>     // std::FILE, std::fopen, std::fread, std::remove
#include <cstring>    // std::strrchr, std::strlen
#include <utility>

#include "convert/convert_words.h"
#include "convert/report.h"
#include "model_input.h"
#include "output_file.h"
#include "output_text.h"
#include "platform/file_names.h"
#include "show/viewer_template.h"
#include "writer/qzm_file.h"

// Anything longer than the largest file a pair of 16-bit counts can imply is
// no model worth embedding.
static constexpr std::size_t LARGEST_QZM_SIZE = QZM_LARGEST_FILE_SIZE;

static bool read_bytes(const char* path, std::size_t limit, std::vector<unsigned char>* bytes) {
  std::FILE* stream = platform_open_read(path, "rb");
  if (stream == nullptr) return false;
  unsigned char buffer[1 << 14];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0 && bytes->size() <= limit) {
    bytes->insert(bytes->end(), buffer, buffer + got);
  }
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  return !failed;
}

bool view_model_bytes(const ToolInput& input, const ConvertOptions& options, std::vector<unsigned char>* bytes,
                      ConvertWords* words, std::string* error) {
  bytes->clear();
  *words = ConvertWords{};
  if (!input.known()) {
    *error = input.name + ": " + input.problem;
    return false;
  }
  if (input.qzm) {
    if (!read_bytes(input.path.c_str(), LARGEST_QZM_SIZE, bytes)) {
      *error = cannot_read(input.name, input.path);
      return false;
    }
    if (bytes->size() > LARGEST_QZM_SIZE) {
      *error = input.name + ": larger than any QZM file can be";
      return false;
    }
    return true;
  }
  // the conversion as convert runs it (qzm's for .3DS and .ASC), into memory
  ConvertResult result;
  if (convert_input(input, options, bytes, &result, words) != CONVERT_OK) {
    *error = input.name + ": " + input_failure(input, result.status, result);
    return false;
  }
  return true;
}

static std::string base64(const std::vector<unsigned char>& bytes) {
  static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += DIGITS[value >> shift & 63];
  }
  if (i < bytes.size()) {
    const unsigned value = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    out += DIGITS[value >> 18 & 63];
    out += DIGITS[value >> 12 & 63];
    out += i + 1 < bytes.size() ? DIGITS[value >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

// Text lands in an attribute value or between tags; bytes from 0x80 up are
// taken as Latin-1 so that the page stays valid UTF-8 whatever it holds.
static std::string html_text(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c < 0x20 || c >= 0x7F) {
      out += "&#" + std::to_string(c) + ";";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The box of the conversion's warnings; nothing (and no box) without one.
static std::string warnings_html(const std::vector<std::string>& warnings) {
  if (warnings.empty()) return "";
  std::string out = "<h2>converting it warned</h2><ul>";
  for (const std::string& warning : warnings) out += "<li>" + html_text(warning) + "</li>";
  return out + "</ul>";
}

std::string viewer_page(const std::vector<unsigned char>& bytes, const std::string& name,
                        const std::vector<std::string>& warnings) {
  const std::string page = VIEWER_TEMPLATE;
  // each mark is filled where the template has it, so that no value can
  // hold a mark that another value would then take the place of
  struct Fill {
    std::size_t at;
    const char* mark;
    std::string value;
  };
  std::vector<Fill> fills = {{page.find(VIEWER_MODEL_MARK), VIEWER_MODEL_MARK, base64(bytes)},
                             {page.find(VIEWER_NAME_MARK), VIEWER_NAME_MARK, html_text(name)},
                             {page.find(VIEWER_WARNINGS_MARK), VIEWER_WARNINGS_MARK, warnings_html(warnings)}};
  std::sort(fills.begin(), fills.end(), [](const Fill& a, const Fill& b) { return a.at < b.at; });
  std::string out;
  std::size_t from = 0;
  for (const Fill& fill : fills) {
    if (fill.at == std::string::npos) continue;
    out.append(page, from, fill.at - from);
    out += fill.value;
    from = fill.at + std::strlen(fill.mark);
  }
  out.append(page, from, std::string::npos);
  return out;
}

static const char* base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

std::string default_page_path(const char* path) {
  const std::string whole = path;
  if (whole == "-") return "-";
  const std::size_t base = static_cast<std::size_t>(base_name(path) - path);
  const std::size_t dot = whole.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > base;
  return (has_extension ? whole.substr(0, dot) : whole) + ".html";
}

int view_command(const ToolInput& input, const ConvertOptions& options, const char* page_path) {
  std::vector<unsigned char> bytes;
  ConvertWords words;
  std::string error;
  const bool made = view_model_bytes(input, options, &bytes, &words, &error);
  print_notices(input.name, words.notes, words.warnings, false);
  if (!made) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(error).c_str());
    return 1;
  }
  const std::string out_path = page_path != nullptr ? page_path : default_page_path(input.name.c_str());
  const std::string page = viewer_page(bytes, base_name(input.name.c_str()), words.warnings);
  const std::string failure = write_output_file(
      out_path, input.path, [&page](std::FILE* stream) { std::fwrite(page.data(), 1, page.size(), stream); });
  if (!failure.empty()) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(failure).c_str());
    return 1;
  }
  QzmFile file;
  if (input.qzm && qzm_read_file(input.path.c_str(), &file) == QZM_READ_OK && !qzm_file_faults(file, 0).empty()) {
    // the page is written all the same: it names the fault
    std::fprintf(stderr, "qzmtool: warning: %s is not a valid QZM file (see qzmtool info)\n",
                 line_text(input.name).c_str());
  }
  return 0;
}
