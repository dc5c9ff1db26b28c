// File names, scale texts and the version, one rule each.
#include "convert/naming.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>  // std::strtoll
#include <cstring>

#include "qzm/qzm.h"  // the version

// Each number comes from the public header's macros, and the text joins them with one dot.
int qzm_version_major() { return QZM_VERSION_MAJOR; }
int qzm_version_minor() { return QZM_VERSION_MINOR; }
std::string qzm_version_text() { return std::to_string(QZM_VERSION_MAJOR) + "." + std::to_string(QZM_VERSION_MINOR); }

// Only 'A' to 'Z' are shifted, by the ASCII distance of 32, so the result does not depend on the
// locale; every other byte passes unchanged.
static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A dot counts only inside the last component and not as its last or first character: "a.b/c" and
// "dir/.hidden" give "", and "x/Duck.DAE" gives "dae".
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < start || dot + 1 == path.size()) return "";
  if (dot == start) return "";  // a hidden file's name
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = ascii_lower(c);
  return extension;
}

// The format's extension is sought anywhere in the name, in upper case only, and everything from
// it on is replaced, so "MODEL.3DS.BAK" becomes "MODEL.QZM"; any format other than FORMAT_3DS
// seeks ".ASC".
bool dos_output_name(const char* input, InputFormat format, std::size_t max_length, std::string* output) {
  *output = input;
  const std::size_t found = output->find(format == FORMAT_3DS ? ".3DS" : ".ASC");
  if (found != std::string::npos) {
    output->replace(found, std::string::npos, ".QZM");
    return true;
  }
  // Otherwise both separators count and a dot in a folder name is ignored; for "scene.obj" end is
  // 5, so 5 + 4 = 9 must not exceed max_length to give "scene.QZM".
  const std::size_t slash = output->find_last_of("/\\");
  const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = output->find_last_of('.');
  const std::size_t end = dot != std::string::npos && dot >= last ? dot : output->size();
  if (end + 4 > max_length) return false;
  output->replace(end, std::string::npos, ".QZM");
  return true;
}

std::string output_beside(const std::string& input, const std::string& directory, bool keep_extension) {
  const std::size_t slash = input.find_last_of('/');
  // folder keeps its trailing slash, so name joins it directly: "a/duck.dae" gives "a/duck.qzm",
  // or "out/duck.qzm" with directory "out".
  const std::string folder = slash == std::string::npos ? "" : input.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  // A non-empty extension_of means the last dot lies inside name, so erasing from it removes just
  // the extension; ".cfg" has none and becomes ".cfg.qzm".
  if (!keep_extension && !extension_of(input).empty()) name.erase(name.find_last_of('.'));
  name += ".qzm";
  if (directory.empty()) return folder + name;
  return directory + (directory.back() == '/' ? "" : "/") + name;
}

bool output_with_parents(const std::string& input, const std::string& directory, std::string* output,
                         bool keep_extension) {
  std::string kept;
  std::size_t at = 0;
  // Using <= reads the part after the last slash even when it is empty; a leading slash yields an
  // empty first part that is dropped, which is how "/a/x.glb" lands in "out/a/x.qzm".
  while (at <= input.size()) {
    std::size_t slash = input.find('/', at);
    if (slash == std::string::npos) slash = input.size();
    const std::string part = input.substr(at, slash - at);
    at = slash + 1;
    if (part == "..") return false;
    if (part.empty() || part == ".") continue;
    kept += (kept.empty() ? "" : "/") + part;
  }
  const std::size_t last = kept.find_last_of('/');
  const std::string folders = last == std::string::npos ? "" : kept.substr(0, last);
  const std::string name = output_beside(last == std::string::npos ? kept : kept.substr(last + 1), "", keep_extension);
  std::string below = directory;
  if (!below.empty() && below.back() != '/') below += '/';
  *output = below + (folders.empty() ? "" : folders + "/") + name;
  return true;
}

std::int32_t parse_scale_number(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  // accumulated toward the sign's limit, so INT32_MIN itself fits
  std::int64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Clamping at 2^31 on each digit keeps value * 10 inside int64 however many digits follow;
    // negated, 2^31 is exactly INT32_MIN, and a positive one is cut to INT32_MAX below.
    if (value > std::int64_t{INT32_MAX} + 1) value = std::int64_t{INT32_MAX} + 1;
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

ConvertStatus parse_scale_option(const char* text, std::int32_t* scale) {
  // strtoll would read "" as 0 with end on the terminator, so the empty text is refused first.
  if (*text == '\0') return CONVERT_ERR_SCALE_INVALID;
  char* end = nullptr;
  // errno is saved and restored around strtoll so the caller's value survives, and only this
  // call's ERANGE is read.
  const int saved = errno;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  const bool out_of_range = errno == ERANGE;
  errno = saved;
  // Trailing characters such as "2x" are invalid, while strtoll still skips leading white space; a
  // number beyond long long is invalid, not too large.
  if (*end != '\0' || out_of_range) return CONVERT_ERR_SCALE_INVALID;
  if (value > INT32_MAX) return CONVERT_ERR_SCALE_TOO_LARGE;
  if (value < INT32_MIN) return CONVERT_ERR_SCALE_INVALID;
  return convert_scale_factor(static_cast<std::int32_t>(value), scale);
}
