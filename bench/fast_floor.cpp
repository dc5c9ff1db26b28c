// Lower bound for converting a .3DS model: the least work that gives qzm's
// bytes. Reads the file whole, walks its chunks flat, decodes positions,
// faces and texture pairs into flat arrays in output order (the last object
// of the file first), computes face and vertex normals with qzm's roundings,
// and writes the QZM file in one piece, positions at scale 1. Built for
// inputs of the shape qzm-modelgen writes: it checks little, has no blocks,
// no object list and no safe replacement of the output.
//
// The arithmetic is qzm's: double intermediates rounded to single where qzm
// keeps a single, vertex-normal sums in single precision in ascending face
// order (which equals double sums rounded at each step), truncation toward
// zero with INT32_MIN for anything out of range.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint16_t MAIN = 0x4D4D, EDITOR = 0x3D3D, NAMED_OBJECT = 0x4000, TRIANGLE_MESH = 0x4100, POINTS = 0x4110,
                        FACES = 0x4120, TEXCOORDS = 0x4140;
constexpr int MAX_OBJECTS = 64;

std::int32_t to_int_trunc(double value) {
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<std::int32_t>(value);
  return INT32_MIN;
}

float to_single(double value) {
  constexpr float LARGEST = std::numeric_limits<float>::max();
  constexpr double OVERFLOW_AT = 340282356779733661637539395458142568448.0;
  if (std::fabs(value) <= LARGEST || value != value) return static_cast<float>(value);
  if (value >= OVERFLOW_AT) return std::numeric_limits<float>::infinity();
  if (value <= -OVERFLOW_AT) return -std::numeric_limits<float>::infinity();
  return value > 0 ? LARGEST : -LARGEST;
}

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
float f32(const unsigned char* p) { return std::bit_cast<float>(u32(p)); }
unsigned char* put16(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  return out + 2;
}

// Unit length by qzm's rule; false (and zero) for a zero length.
bool normalise(float x, float y, float z, float* out) {
  const double dx = x, dy = y, dz = z;
  const float length = to_single(std::sqrt(dx * dx + dy * dy + dz * dz));
  if (length == 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return false;
  }
  const double r = 1.0 / static_cast<double>(length);
  out[0] = to_single(dx * r);
  out[1] = to_single(dy * r);
  out[2] = to_single(dz * r);
  return true;
}

std::uint8_t texcoord_byte(float t) {
  if (t > 1000.0f) t = 1000.0f;
  if (!(t >= -1000.0f)) t = -1000.0f;
  return static_cast<std::uint8_t>(to_int_trunc(double{t} * 255.0f) & 0xFF);
}

// The data chunks of one triangle mesh, left in the file's bytes.
struct Object {
  const unsigned char* points = nullptr;
  const unsigned char* faces = nullptr;
  const unsigned char* texcoords = nullptr;
  std::uint32_t vertex_count = 0, face_count = 0, texcoord_count = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fast_floor IN.3DS OUT.QZM\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "fast_floor: cannot open %s\n", argv[1]);
    return 1;
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
  if (data == nullptr || std::fread(data, 1, static_cast<std::size_t>(size), file) != static_cast<std::size_t>(size)) {
    std::fprintf(stderr, "fast_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  std::fclose(file);

  Object objects[MAX_OBJECTS + 1];
  int object_count = 0;
  bool textured = false;
  for (long at = 0; at + 6 <= size;) {
    const std::uint16_t id = u16(data + at);
    const std::uint32_t length = u32(data + at + 2);
    if (length < 6) return 1;
    const unsigned char* body = data + at + 6;
    // data before any triangle mesh lands in a spare object nothing reads
    Object* object = &objects[object_count > 0 ? object_count - 1 : MAX_OBJECTS];
    switch (id) {
      case MAIN:
      case EDITOR:
        at += 6;
        continue;
      case NAMED_OBJECT:
        at += 6 + static_cast<long>(std::strlen(reinterpret_cast<const char*>(body))) + 1;
        continue;
      case TRIANGLE_MESH:
        if (object_count == MAX_OBJECTS) return 1;
        ++object_count;
        at += 6;
        continue;
      case POINTS:
        object->vertex_count = u16(body);
        object->points = body + 2;
        break;
      case FACES:
        object->face_count = u16(body);
        object->faces = body + 2;
        break;
      case TEXCOORDS:
        textured = true;
        object->texcoord_count = u16(body);
        object->texcoords = body + 2;
        break;
      default:
        break;
    }
    at += length;
  }

  std::uint32_t vertex_total = 0, face_total = 0;
  for (int k = 0; k < object_count; ++k) {
    vertex_total += objects[k].vertex_count;
    face_total += objects[k].face_count;
  }
  if (vertex_total > 65535 || face_total > 65535) return 1;

  // Flat arrays over the whole model, objects in output order, corners
  // counted from the model's first vertex.
  auto* positions = static_cast<float*>(std::malloc(12 * std::size_t{vertex_total} + 12));
  auto* vertex_normals = static_cast<float*>(std::calloc(3 * std::size_t{vertex_total} + 3, sizeof(float)));
  auto* uv = static_cast<std::uint8_t*>(std::calloc(2 * std::size_t{vertex_total} + 2, 1));
  auto* corners = static_cast<std::uint32_t*>(std::malloc(12 * std::size_t{face_total} + 12));
  auto* face_normals = static_cast<float*>(std::malloc(12 * std::size_t{face_total} + 12));
  std::uint32_t vertex_base = 0, face_base = 0;
  for (int k = object_count - 1; k >= 0; --k) {
    const Object& object = objects[k];
    float* p = positions + 3 * vertex_base;
    for (std::uint32_t i = 0; i < 3 * object.vertex_count; ++i) p[i] = f32(object.points + 4 * i);
    const std::uint32_t pairs =
        object.texcoord_count < object.vertex_count ? object.texcoord_count : object.vertex_count;
    std::uint8_t* t = uv + 2 * vertex_base;
    for (std::uint32_t i = 0; i < 2 * pairs; ++i) t[i] = texcoord_byte(f32(object.texcoords + 4 * i));
    std::uint32_t* c = corners + 3 * face_base;
    for (std::uint32_t f = 0; f < object.face_count; ++f) {
      const unsigned char* entry = object.faces + 8 * f;
      for (int j = 0; j < 3; ++j) {
        const std::uint32_t corner = u16(entry + 2 * j);
        if (corner >= object.vertex_count) return 1;
        c[3 * f + j] = corner + vertex_base;
      }
    }
    vertex_base += object.vertex_count;
    face_base += object.face_count;
  }

  bool failed = false;
  for (std::uint32_t f = 0; f < face_total; ++f) {
    const float* a = positions + 3 * corners[3 * f];
    const float* b = positions + 3 * corners[3 * f + 1];
    const float* c = positions + 3 * corners[3 * f + 2];
    const double e1x = double{b[0]} - a[0], e1y = double{b[1]} - a[1], e1z = double{b[2]} - a[2];
    const double e2x = double{c[0]} - a[0], e2y = double{c[1]} - a[1], e2z = double{c[2]} - a[2];
    if (!normalise(to_single(e1y * e2z - e1z * e2y), to_single(e1z * e2x - e1x * e2z), to_single(e1x * e2y - e1y * e2x),
                   face_normals + 3 * f)) {
      failed = true;
    }
  }
  // Each vertex's sum grows in ascending face order; a corner repeated within
  // a face counts once.
  for (std::uint32_t f = 0; f < face_total; ++f) {
    const std::uint32_t* c = corners + 3 * f;
    const float* n = face_normals + 3 * f;
    for (int j = 0; j < 3; ++j) {
      if ((j > 0 && c[j] == c[0]) || (j > 1 && c[j] == c[1])) continue;
      float* s = vertex_normals + 3 * c[j];
      s[0] += n[0];
      s[1] += n[1];
      s[2] += n[2];
    }
  }
  for (std::uint32_t v = 0; v < vertex_total; ++v) {
    float* s = vertex_normals + 3 * v;
    if (!normalise(s[0], s[1], s[2], s)) failed = true;
  }

  const std::size_t out_size = 9 + 12 * std::size_t{vertex_total} + (textured ? 18 : 12) * std::size_t{face_total};
  auto* bytes = static_cast<unsigned char*>(std::malloc(out_size));
  unsigned char* out = bytes;
  *out++ = 'Q';
  *out++ = 'Z';
  *out++ = 'M';
  out = put16(out, textured ? 0x001F : 0x000F);
  out = put16(out, vertex_total);
  bool clipped = false;
  for (std::uint32_t i = 0; i < 3 * vertex_total; ++i) {
    const float f = positions[i];  // scale 1: the product is the coordinate itself
    std::int32_t value;
    if (!(f >= -32767.0f)) {
      value = -32767;
      clipped = true;
    } else if (f > 32767.0f) {
      value = 32767;
      clipped = true;
    } else {
      value = to_int_trunc(f);
    }
    out = put16(out, static_cast<std::uint32_t>(value));
  }
  out = put16(out, face_total);
  for (std::uint32_t i = 0; i < 3 * face_total; ++i) out = put16(out, corners[i]);
  for (std::uint32_t i = 0; i < 3 * face_total; ++i) {
    out = put16(out, static_cast<std::uint32_t>(to_int_trunc(double{face_normals[i]} * 256.0f)));
  }
  for (std::uint32_t i = 0; i < 3 * vertex_total; ++i) {
    out = put16(out, static_cast<std::uint32_t>(to_int_trunc(double{vertex_normals[i]} * 256.0f)));
  }
  if (textured) {
    for (std::uint32_t i = 0; i < 3 * face_total; ++i) {
      *out++ = uv[2 * corners[i]];
      *out++ = uv[2 * corners[i] + 1];
    }
  }

  std::FILE* output = std::fopen(argv[2], "wb");
  if (output == nullptr || std::fwrite(bytes, 1, out_size, output) != out_size || std::fclose(output) != 0) {
    std::fprintf(stderr, "fast_floor: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%u vertices, %u faces%s%s\n", vertex_total, face_total, failed ? ", some normals zero" : "",
              clipped ? ", clipped" : "");
  return 0;
}
