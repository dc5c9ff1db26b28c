// Helpers for qzmtool's end-to-end tests.
#include "tool_support.h"

#include <png.h>

#include <sstream>

#include "model_builder.h"
#include "support/triangle.h"

// Puts the built qzmtool binary in front of args as argv[0] and its options, then runs it in dir
// through run_program with the caller's control.
RunResult run_qzmtool(const std::string& dir, const std::vector<std::string>& args, const RunControl& control) {
  std::vector<std::string> argv{QZMTOOL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(dir, argv, control);
}

RunResult run_qzmtool_reading(const std::string& dir, const std::string& input, const std::vector<std::string>& args,
                              const std::string& tmpdir, const RunControl& control) {
  // The shell's $0 is the "sh" after the script, so for argv sh -c script sh T in.3ds qzmtool
  // view, $1 is T and $2 is in.3ds. shift 2 leaves "qzmtool view", which exec runs with standard
  // input from in.3ds. An empty T leaves TMPDIR as inherited.
  const char* script =
      "tmp=$1; input=$2; shift 2; if [ -n \"$tmp\" ]; then TMPDIR=$tmp; export TMPDIR; fi; "
      "exec \"$@\" < \"$input\"";
  std::vector<std::string> argv{"sh", "-c", script, "sh", tmpdir, input, QZMTOOL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(dir, argv, control);
}

// getline drops each line feed, and a final line without one is still kept; "a\nb" and "a\nb\n"
// both give {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_after(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text)) {
    // rfind at position 0 is a starts-with test, so an empty prefix keeps every line whole.
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Decodes standard base64 by skipping any character outside the alphabet, which covers '=' and
// whitespace. Each digit adds 6 bits, and a byte is emitted whenever 8 are pending. For four
// digits, bits runs 6, 12→4, 10→2, 8→0, giving three bytes.
static Bytes base64_decoded(const std::string& text) {
  static const std::string DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    const std::size_t digit = DIGITS.find(c);
    if (digit == std::string::npos) continue;  // padding
    value = value << 6 | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // High bits left in value are never cleared, but shifting past them and masking with 0xFF
      // keeps only the pending byte.
      out.push_back(static_cast<unsigned char>(value >> bits & 0xFF));
    }
  }
  return out;
}

Bytes embedded_model(const std::string& page) {
  const std::size_t element = page.find("<script id=\"qzm-model\"");
  // The payload starts after the '>' that closes the opening tag and runs to the next "</script>".
  const std::size_t start = page.find('>', element) + 1;
  return base64_decoded(page.substr(start, page.find("</script>", start) - start));
}

// Counts are the vector sizes divided by 3 and cut to 16 bits, and normals and texcoords are
// written with no count of their own. The triangle gives 3 + 2 + 2 + 18 + 2 + 6 + 6 + 18 = 57
// bytes.
Bytes qzm_bytes(const QzmFixture& fixture) {
  Bytes out{'Q', 'Z', 'M'};
  put_u16le(out, fixture.flags);
  put_u16le(out, static_cast<std::uint16_t>(fixture.positions.size() / 3));
  for (std::int16_t v : fixture.positions) put_u16le(out, static_cast<std::uint16_t>(v));
  put_u16le(out, static_cast<std::uint16_t>(fixture.faces.size() / 3));
  for (std::uint16_t v : fixture.faces) put_u16le(out, v);
  for (std::int16_t v : fixture.face_normals) put_u16le(out, static_cast<std::uint16_t>(v));
  for (std::int16_t v : fixture.vertex_normals) put_u16le(out, static_cast<std::uint16_t>(v));
  out.insert(out.end(), fixture.texcoords.begin(), fixture.texcoords.end());
  return out;
}

QzmFixture triangle_fixture() {
  const BuildObject triangle = triangle_object();
  QzmFixture f;
  // Scales by 100 and truncates toward zero through the int16 cast.
  for (float p : triangle.positions) f.positions.push_back(static_cast<std::int16_t>(100 * p));
  f.faces = triangle.faces;
  // 256 is a unit length in the stored 1/256 steps, pointing along +z.
  f.face_normals = {0, 0, 256};  // the face lies in z = 0
  f.vertex_normals = {0, 0, 256, 0, 0, 256, 0, 0, 256};
  return f;
}

bool read_png(const std::string& path, Rgb* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer from it; row stride 0
  // means rows packed top down.
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->pixels.assign(PNG_IMAGE_SIZE(image), 0);
  const bool ok = png_image_finish_read(&image, nullptr, picture->pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::vector<bool> covered_mask(const Rgb& picture) {
  std::vector<bool> mask;
  const unsigned char* corner = picture.pixels.data();
  // One flag per whole pixel, so an empty picture gives an empty mask.
  for (std::size_t i = 0; i + 2 < picture.pixels.size(); i += 3) {
    const unsigned char* p = picture.pixels.data() + i;
    mask.push_back(p[0] != corner[0] || p[1] != corner[1] || p[2] != corner[2]);
  }
  return mask;
}

Bytes over_memory_3ds() {
  Bytes points;
  // The payload is sized as a 2-byte count plus 65535 entries of 12 bytes; the two 0xFF bytes make
  // that count 0xFFFF.
  append_chunk(points, 0x4110, Bytes(2 + 12 * 65535, 0));
  points[6] = points[7] = 0xFF;
  Bytes arrays;
  for (int i = 0; i < 40; ++i) arrays.insert(arrays.end(), points.begin(), points.end());
  Bytes mesh, editor, file;
  append_chunk(mesh, 0x4100, arrays);
  append_chunk(editor, 0x3D3D, mesh);
  append_chunk(file, 0x4D4D, editor);
  return file;
}
