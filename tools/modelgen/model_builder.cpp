/*
 * Builds the benchmark meshes and writes them out as a 3DS-style chunk tree, ASC text, Wavefront
 * OBJ text and binary glTF (GLB). The generators `make_sphere`, `make_flat_shaded`, `make_fan` and
 * `translate_object` fill `BuildObject` lists: flat x, y, z positions, u16 face corners and an
 * optional u, v pair per vertex. Each writer walks those lists in order and uses the shared
 * little-endian helpers. Both `build_3ds` and `build_asc` check every object with `check_object`
 * first. Any broken rule, such as a count above 65535 or an ASC line that is too long, goes to
 * `fail` and aborts, so no partial output is returned.
 */
#include "model_builder.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// Chunk ids for `build_3ds`; `append_chunk` gives each chunk a u16 id and a u32 length that
// includes its own 6-byte header.
constexpr std::uint16_t CHUNK_VERSION = 0x0002;
constexpr std::uint16_t CHUNK_MAIN = 0x4D4D;
constexpr std::uint16_t CHUNK_EDITOR = 0x3D3D;
constexpr std::uint16_t CHUNK_MESH_VERSION = 0x3D3E;
constexpr std::uint16_t CHUNK_NAMED_OBJECT = 0x4000;
constexpr std::uint16_t CHUNK_TRIANGLE_MESH = 0x4100;
constexpr std::uint16_t CHUNK_POINT_ARRAY = 0x4110;
constexpr std::uint16_t CHUNK_FACE_ARRAY = 0x4120;
constexpr std::uint16_t CHUNK_TEXTURE_VERTICES = 0x4140;
constexpr std::uint16_t CHUNK_SMOOTH_GROUP = 0x4150;
constexpr std::uint16_t CHUNK_LOCAL_AXES = 0x4160;

// The largest count a u16 field holds; every vertex, face and corner count passes through
// `checked_count` against it.
constexpr std::size_t MAX_COUNT = 65535;
// The ASC reader takes at most 127 characters per read (line feed included)
// and only 79 for the first read of a header scan.
constexpr std::size_t ASC_LINE_LIMIT = 126;
// Applies to the ambient light line and the "Tri-mesh" line, the two lines that a header scan
// reads first.
constexpr std::size_t ASC_HEADER_LIMIT = 78;

// Aborts rather than returning, so callers never get output built from bad input.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "model_builder: %s\n", what);
  std::abort();
}

// Counts are stored as u16; a bigger one is a bug in the caller, not bad data.
std::uint16_t checked_count(std::size_t n) {
  if (n > MAX_COUNT) fail("count above 65535");
  return static_cast<std::uint16_t>(n);
}

// The uvs must be empty or hold exactly one pair per vertex. For example, 12 position floats mean
// 4 vertices, so 8 uv floats. Face indices are not range-checked here.
void check_object(const BuildObject& object) {
  if (object.positions.size() % 3 != 0) fail("positions not a multiple of 3");
  if (object.faces.size() % 3 != 0) fail("faces not a multiple of 3");
  if (!object.uvs.empty() && object.uvs.size() != object.positions.size() / 3 * 2)
    fail("uvs do not match the vertex count");
  checked_count(object.positions.size() / 3);
  checked_count(object.faces.size() / 3);
}

void append_bytes(std::vector<unsigned char>& out, const std::vector<unsigned char>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// A 4-byte little-endian payload; both version chunks use it with the value 3.
std::vector<unsigned char> u32_payload(std::uint32_t v) {
  std::vector<unsigned char> payload;
  put_u32le(payload, v);
  return payload;
}

// Writes the sub-chunks in a fixed order: points, texture vertices (only when uvs exist), local
// axes, then faces. The smoothing chunk is nested inside the face-array payload, after the
// per-face entries.
std::vector<unsigned char> triangle_mesh_payload(const BuildObject& object) {
  const std::size_t vertex_count = object.positions.size() / 3;
  const std::size_t face_count = object.faces.size() / 3;
  std::vector<unsigned char> mesh;

  std::vector<unsigned char> points;
  put_u16le(points, checked_count(vertex_count));
  for (float value : object.positions) put_f32le(points, value);
  append_chunk(mesh, CHUNK_POINT_ARRAY, points);

  if (!object.uvs.empty()) {
    std::vector<unsigned char> mapping;
    put_u16le(mapping, checked_count(vertex_count));
    for (float value : object.uvs) put_f32le(mapping, value);
    append_chunk(mesh, CHUNK_TEXTURE_VERTICES, mapping);
  }

  std::vector<unsigned char> axes;
  // A 3x3 identity rotation followed by a zero translation: 12 floats, 48 bytes of payload.
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (float value : identity) put_f32le(axes, value);
  append_chunk(mesh, CHUNK_LOCAL_AXES, axes);

  std::vector<unsigned char> faces;
  // Each face entry is the count-prefixed u16 triple plus a u16 flags word, so 8 bytes per face.
  put_u16le(faces, checked_count(face_count));
  for (std::size_t f = 0; f < face_count; ++f) {
    put_u16le(faces, object.faces[3 * f]);
    put_u16le(faces, object.faces[3 * f + 1]);
    put_u16le(faces, object.faces[3 * f + 2]);
    put_u16le(faces, 7);  // all three edges visible
  }
  std::vector<unsigned char> smoothing;
  // One u32 per face, all set to 1. This matches the "Smoothing:  1" line that `build_asc` writes
  // for every face.
  for (std::size_t f = 0; f < face_count; ++f) put_u32le(smoothing, 1);
  append_chunk(faces, CHUNK_SMOOTH_GROUP, smoothing);
  append_chunk(mesh, CHUNK_FACE_ARRAY, faces);
  return mesh;
}

std::string format_float(float value) {
  // 9 significant digits bring every float back bit for bit.
  char text[32];
  // The float is widened to double exactly, so "%.9g" prints the float's own value. At most 15
  // characters are printed, for example "-1.23456789e-38".
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

void add_line(std::string& out, const std::string& line, std::size_t limit) {
  // Fails rather than truncating, because a cut line would be misread. The limit excludes the line
  // feed, so 126 + 1 = 127.
  if (line.size() > limit) fail("ASC line too long");
  out += line;
  out += '\n';
}

void add_vertex(BuildObject& object, double x, double y, double z) {
  object.positions.push_back(static_cast<float>(x));
  object.positions.push_back(static_cast<float>(y));
  object.positions.push_back(static_cast<float>(z));
}

void add_uv(BuildObject& object, double u, double v) {
  object.uvs.push_back(static_cast<float>(u));
  object.uvs.push_back(static_cast<float>(v));
}

// The int is narrowed to u16 with no check. The generators call `checked_count` first, so no index
// they pass exceeds 65535.
void add_face(BuildObject& object, int a, int b, int c) {
  object.faces.push_back(static_cast<std::uint16_t>(a));
  object.faces.push_back(static_cast<std::uint16_t>(b));
  object.faces.push_back(static_cast<std::uint16_t>(c));
}

// The three kinds of object the benchmark models are made of.
std::vector<BuildObject> three_kinds(int sphere_rings, int sphere_segments, int facet_rings, int facet_segments,
                                     int fan_triangles) {
  std::vector<BuildObject> objects;
  // Lays the three objects apart: the smooth sphere at x = -150 and the faceted one at x = +150
  // (both raised by 60), and the fan lowered to z = -200.
  objects.push_back(make_sphere("SPHERE", sphere_rings, sphere_segments, 140.0f, true));
  translate_object(objects.back(), -150.0f, 0.0f, 60.0f);
  objects.push_back(make_flat_shaded(make_sphere("SOURCE", facet_rings, facet_segments, 100.0f, true), "FACETS"));
  translate_object(objects.back(), 150.0f, 0.0f, 60.0f);
  objects.push_back(make_fan("FAN", fan_triangles, 290.0f, true));
  translate_object(objects.back(), 0.0f, 0.0f, -200.0f);
  return objects;
}

}  // namespace

void put_u16le(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void put_u32le(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
}

// `bit_cast` keeps the exact IEEE bits, so NaN payloads and -0.0 are written unchanged.
void put_f32le(std::vector<unsigned char>& out, float v) { put_u32le(out, std::bit_cast<std::uint32_t>(v)); }

// The stored length covers the header plus the payload; a 4-byte payload gives 10. The guard keeps
// that sum within u32.
void append_chunk(std::vector<unsigned char>& out, std::uint16_t id, const std::vector<unsigned char>& payload) {
  if (payload.size() > 0xFFFFFFFFu - 6) fail("chunk too long");
  put_u16le(out, id);
  put_u32le(out, static_cast<std::uint32_t>(payload.size() + 6));
  append_bytes(out, payload);
}

// Builds from the innermost chunk outward, because each length needs its payload complete. The
// editor chunk holds the mesh version and then one named object per input. Each named object is
// the name bytes, a NUL, and the triangle-mesh chunk.
std::vector<unsigned char> build_3ds(const std::vector<BuildObject>& objects) {
  std::vector<unsigned char> editor;
  append_chunk(editor, CHUNK_MESH_VERSION, u32_payload(3));
  for (const BuildObject& object : objects) {
    check_object(object);
    std::vector<unsigned char> named(object.name.begin(), object.name.end());
    named.push_back(0);
    append_chunk(named, CHUNK_TRIANGLE_MESH, triangle_mesh_payload(object));
    append_chunk(editor, CHUNK_NAMED_OBJECT, named);
  }
  std::vector<unsigned char> main_payload;
  append_chunk(main_payload, CHUNK_VERSION, u32_payload(3));
  append_chunk(main_payload, CHUNK_EDITOR, editor);
  std::vector<unsigned char> file;
  append_chunk(file, CHUNK_MAIN, main_payload);
  return file;
}

// Writes the ambient line, then per object: a blank line, the name, the counts, "Mapped" if
// textured, and the vertex list. The face list follows, with a "Smoothing" line after each face.
std::string build_asc(const std::vector<BuildObject>& objects) {
  std::string out;
  add_line(out, "Ambient light color: Red=0.039216 Green=0.039216 Blue=0.039216", ASC_HEADER_LIMIT);
  for (const BuildObject& object : objects) {
    check_object(object);
    const std::size_t vertex_count = object.positions.size() / 3;
    const std::size_t face_count = object.faces.size() / 3;
    const bool mapped = !object.uvs.empty();
    add_line(out, "", ASC_LINE_LIMIT);
    add_line(out, "Named object: \"" + object.name + "\"", ASC_LINE_LIMIT);
    add_line(out, "Tri-mesh, Vertices: " + std::to_string(vertex_count) + "     Faces: " + std::to_string(face_count),
             ASC_HEADER_LIMIT);
    if (mapped) add_line(out, "Mapped", ASC_LINE_LIMIT);
    add_line(out, "Vertex list:", ASC_LINE_LIMIT);
    for (std::size_t i = 0; i < vertex_count; ++i) {
      // Worst case fits the limit: "Vertex 65534:  X:" is 17 characters, plus 3 × 15 float
      // characters and 2 × 7 separators gives 76. With U and V the line is 120, which is within
      // 126.
      std::string line = "Vertex " + std::to_string(i) + ":  X:" + format_float(object.positions[3 * i]) +
                         "     Y:" + format_float(object.positions[3 * i + 1]) +
                         "     Z:" + format_float(object.positions[3 * i + 2]);
      if (mapped) {
        line += "     U:" + format_float(object.uvs[2 * i]) + "     V:" + format_float(object.uvs[2 * i + 1]);
      }
      add_line(out, line, ASC_LINE_LIMIT);
    }
    add_line(out, "Face list:", ASC_LINE_LIMIT);
    for (std::size_t f = 0; f < face_count; ++f) {
      // A:, B:, C: must come first: the reader takes the first "B:" and "C:".
      add_line(out,
               "Face " + std::to_string(f) + ":    A:" + std::to_string(object.faces[3 * f]) +
                   " B:" + std::to_string(object.faces[3 * f + 1]) + " C:" + std::to_string(object.faces[3 * f + 2]) +
                   " AB:1 BC:1 CA:1",
               ASC_LINE_LIMIT);
      add_line(out, "Smoothing:  1", ASC_LINE_LIMIT);
    }
  }
  return out;
}

// Two poles plus (rings - 1) inner rings of `segments` vertices. For example, 12 rings and 16
// segments give 2 + 11 × 16 = 178.
int sphere_vertex_count(int rings, int segments) { return 2 + (rings - 1) * segments; }

// Two caps of `segments` triangles plus two triangles per quad in (rings - 2) bands, which totals
// 2 × segments × (rings - 1). For example, 12 and 16 give 352.
int sphere_face_count(int rings, int segments) { return 2 * segments * (rings - 1); }

// The apex plus triangles + 1 rim vertices, because the rim is open.
int fan_vertex_count(int triangles) { return triangles + 2; }

// Rings are latitude bands; one vertex per pole keeps the mesh closed, and
// the seam shares its vertices (u wraps) so that the surface stays smooth.
BuildObject make_sphere(const std::string& name, int rings, int segments, float radius, bool with_uvs) {
  if (rings < 2 || segments < 3) fail("sphere needs rings >= 2 and segments >= 3");
  // Both counts are checked before any vertex is added, so the u16 narrowing in `add_face` cannot
  // wrap.
  checked_count(static_cast<std::size_t>(sphere_vertex_count(rings, segments)));
  checked_count(static_cast<std::size_t>(sphere_face_count(rings, segments)));
  const double pi = std::numbers::pi;
  BuildObject object;
  object.name = name;
  add_vertex(object, 0.0, 0.0, radius);
  if (with_uvs) add_uv(object, 0.5, 1.0);
  for (int i = 1; i < rings; ++i) {
    // Theta runs from the north pole; i stops short of `rings`, so neither pole is repeated in a
    // ring.
    const double theta = pi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2.0 * pi * j / segments;
      add_vertex(object, radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                 radius * std::cos(theta));
      // u goes 0, 1/segments, … and never reaches 1 because the seam is shared. v falls from 1 at
      // the north pole to 0 at the south.
      if (with_uvs) add_uv(object, static_cast<double>(j) / segments, 1.0 - static_cast<double>(i) / rings);
    }
  }
  add_vertex(object, 0.0, 0.0, -radius);
  if (with_uvs) add_uv(object, 0.5, 0.0);

  const int south = sphere_vertex_count(rings, segments) - 1;
  // `j % segments` maps j = segments back to column 0, which closes each ring across the seam.
  auto ring = [segments](int i, int j) { return 1 + (i - 1) * segments + j % segments; };
  // Corners run counter-clockwise seen from outside.
  for (int j = 0; j < segments; ++j) add_face(object, 0, ring(1, j), ring(1, j + 1));
  // Each band quad is split into two triangles between ring i and ring i + 1.
  for (int i = 1; i + 1 < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      add_face(object, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      add_face(object, ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
  }
  for (int j = 0; j < segments; ++j) add_face(object, ring(rings - 1, j), south, ring(rings - 1, j + 1));
  return object;
}

// Gives every face corner its own vertex copy, so no two faces share a vertex. Corner k becomes
// vertex k and the faces read 0, 1, 2, 3, …. For example, a 3-ring, 6-segment sphere has 14
// vertices and 24 faces, which become 72 vertices.
BuildObject make_flat_shaded(const BuildObject& smooth, const std::string& name) {
  check_object(smooth);
  const bool mapped = !smooth.uvs.empty();
  BuildObject object;
  object.name = name;
  // The new vertex count equals the corner count, so the corner count is what must fit in u16.
  checked_count(smooth.faces.size());
  for (std::size_t k = 0; k < smooth.faces.size(); ++k) {
    const std::size_t v = smooth.faces[k];
    // Checks that the corner's three position floats lie inside the source object.
    if (3 * v + 2 >= smooth.positions.size()) fail("face corner out of range");
    for (std::size_t axis = 0; axis < 3; ++axis) object.positions.push_back(smooth.positions[3 * v + axis]);
    if (mapped) {
      object.uvs.push_back(smooth.uvs[2 * v]);
      object.uvs.push_back(smooth.uvs[2 * v + 1]);
    }
    object.faces.push_back(static_cast<std::uint16_t>(k));
  }
  return object;
}

// A shallow cone over an arc of 330 degrees: open, with no degenerate face.
BuildObject make_fan(const std::string& name, int triangles, float radius, bool with_uvs) {
  if (triangles < 1) fail("fan needs at least one triangle");
  checked_count(static_cast<std::size_t>(fan_vertex_count(triangles)));
  // Stopping at 330 degrees leaves the first and last rim vertices apart. No closing face is
  // added, so the fan stays open.
  const double sweep = std::numbers::pi * 330.0 / 180.0;
  BuildObject object;
  object.name = name;
  // The apex sits at 0.1 × radius above the rim plane, which makes the cone shallow.
  add_vertex(object, 0.0, 0.0, 0.1 * radius);
  if (with_uvs) add_uv(object, 0.5, 0.5);
  for (int i = 0; i <= triangles; ++i) {
    const double angle = sweep * i / triangles;
    add_vertex(object, radius * std::cos(angle), radius * std::sin(angle), 0.0);
    // Maps the rim onto a circle of radius 0.5 about the middle of the texture.
    if (with_uvs) add_uv(object, 0.5 + 0.5 * std::cos(angle), 0.5 + 0.5 * std::sin(angle));
  }
  for (int i = 1; i <= triangles; ++i) add_face(object, 0, i, i + 1);
  return object;
}

// Builds a sphere with u32 indices and no count limit. Each pole has `segments` copies, each with
// u at its column's centre. Each ring has segments + 1 columns, the last repeating the first
// position but with u = 1. For example, 2 rings and 3 segments give north 0..2, ring 3..6 and
// south 7..9.
WideMesh make_seam_sphere(int rings, int segments, float radius) {
  if (rings < 2 || segments < 3) fail("sphere needs rings >= 2 and segments >= 3");
  const double pi = std::numbers::pi;
  WideMesh mesh;
  auto vertex = [&](double x, double y, double z, double u, double v) {
    mesh.positions.insert(mesh.positions.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    mesh.uvs.insert(mesh.uvs.end(), {static_cast<float>(u), static_cast<float>(v)});
  };
  const std::uint32_t columns = static_cast<std::uint32_t>(segments) + 1;
  for (int j = 0; j < segments; ++j) vertex(0.0, 0.0, radius, (j + 0.5) / segments, 1.0);
  for (int i = 1; i < rings; ++i) {
    const double theta = pi * i / rings;
    for (int j = 0; j <= segments; ++j) {
      // the last column takes the first one's angle, so its positions are bit-equal
      const double phi = 2.0 * pi * (j % segments) / segments;
      vertex(radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
             radius * std::cos(theta), static_cast<double>(j) / segments, 1.0 - static_cast<double>(i) / rings);
    }
  }
  // The first south-pole copy comes right after the last ring. In the example above, 3 + 1 × 4 =
  // 7.
  const std::uint32_t south = static_cast<std::uint32_t>(segments) + static_cast<std::uint32_t>(rings - 1) * columns;
  for (int j = 0; j < segments; ++j) vertex(0.0, 0.0, -radius, (j + 0.5) / segments, 0.0);

  auto ring = [&](int i, int j) {
    return static_cast<std::uint32_t>(segments) + static_cast<std::uint32_t>(i - 1) * columns +
           static_cast<std::uint32_t>(j);
  };
  auto face = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.faces.insert(mesh.faces.end(), {a, b, c});
  };
  // Corners run counter-clockwise seen from outside.
  for (int j = 0; j < segments; ++j) face(static_cast<std::uint32_t>(j), ring(1, j), ring(1, j + 1));
  for (int i = 1; i + 1 < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
  }
  for (int j = 0; j < segments; ++j)
    face(ring(rings - 1, j), south + static_cast<std::uint32_t>(j), ring(rings - 1, j + 1));
  return mesh;
}

void translate_object(BuildObject& object, float dx, float dy, float dz) {
  const float delta[3] = {dx, dy, dz};
  // `k % 3` picks which axis delta applies to each float.
  for (std::size_t k = 0; k < object.positions.size(); ++k) object.positions[k] += delta[k % 3];
}

// The base reaches out to 360 so that a scale of 100 clips its rim while the
// body (within 102) stays unclipped up to a scale of 300.
std::vector<BuildObject> sample_model() {
  std::vector<BuildObject> objects;
  objects.push_back(make_sphere("BODY", 12, 16, 70.0f, true));
  // The gem sits at z = 86 with radius 16, so it reaches 102, the body's highest extent. At scale
  // 300 that gives 30600, which stays within 32767.
  objects.push_back(make_flat_shaded(make_sphere("SOURCE", 3, 6, 16.0f, true), "GEM"));
  translate_object(objects.back(), 0.0f, 0.0f, 86.0f);
  // The rim radius 360 at scale 100 gives 36000, above 32767, so a scale of 100 clips the base.
  objects.push_back(make_fan("BASE", 24, 360.0f, true));
  translate_object(objects.back(), 0.0f, 0.0f, -100.0f);
  return objects;
}

// Sphere 2 + k vertices and 2k faces, facets 6k' and 2k', fan t + 2 and t.
// Both totals are 65535 when k = 4k' + 4 and t = 65527 - 10k';
// here k' = 93 * 43 = 3999, k = 160 * 100 = 16000, t = 25537.
std::vector<BuildObject> largest_model() { return three_kinds(101, 160, 44, 93, 25537); }

// 2306 + 2304 + 3390 = 8000 vertices, 4608 + 768 + 3388 = 8764 faces.
std::vector<BuildObject> medium_model() { return three_kinds(49, 48, 17, 24, 3388); }

bool write_file(const std::string& path, const std::string& bytes) {
  return write_file(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty vector skips `fwrite`. An `fclose` failure also counts, since buffered data is only
  // flushed at close.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

// Maps (x, y, z) to (x, z, -y), turning a z-up model into a y-up one; (1, 2, 3) becomes (1, 3,
// -2). A trailing partial triple is left unchanged.
std::vector<float> y_up_positions(std::vector<float> positions) {
  for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
    const float y = positions[i + 1];
    positions[i + 1] = positions[i + 2];
    positions[i + 2] = -y;
  }
  return positions;
}

namespace {

// An object's positions as the file holds them.
std::vector<float> written_positions(const BuildObject& object, Up up) {
  return up == Up::y ? y_up_positions(object.positions) : object.positions;
}

}  // namespace

std::string build_obj(const std::vector<BuildObject>& objects, Up up) {
  std::string out;
  char line[128];
  std::size_t base = 1;  // OBJ counts from 1 across the file
  for (const BuildObject& object : objects) {
    out += "o " + object.name + "\n";
    const std::size_t count = object.positions.size() / 3;
    const std::vector<float> positions = written_positions(object, up);
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", positions[3 * i], positions[3 * i + 1],
                    positions[3 * i + 2]);
      out += line;
    }
    const bool textured = !object.uvs.empty();
    // `vt` lines are written only for textured objects, one per vertex, so the uv index equals the
    // vertex index.
    for (std::size_t i = 0; textured && i < count; ++i) {
      std::snprintf(line, sizeof line, "vt %.9g %.9g\n", object.uvs[2 * i], object.uvs[2 * i + 1]);
      out += line;
    }
    for (std::size_t i = 0; i + 2 < object.faces.size(); i += 3) {
      out += "f";
      for (int k = 0; k < 3; ++k) {
        // Local index plus the running base. If the first object has 3 vertices, the second
        // object's vertex 0 is written as 4.
        const std::size_t index = base + object.faces[i + k];
        std::snprintf(line, sizeof line, textured ? " %zu/%zu" : " %zu", index, index);
        out += line;
      }
      out += "\n";
    }
    base += count;
  }
  return out;
}

// Puts everything in one BIN buffer. Each object gets a position view, an optional texcoord view
// and an index view. Each accessor is paired with the view created just before it, so the accessor
// counter doubles as its bufferView index. 5126 is float, 5123 unsigned short, 34962 a vertex
// buffer and 34963 an index buffer.
std::vector<unsigned char> build_glb(const std::vector<BuildObject>& objects, Up up) {
  std::vector<unsigned char> bin;
  std::string views, accessors, meshes, nodes;
  int accessor = 0;
  auto add_view = [&](std::size_t offset, std::size_t length, int target) {
    views += (views.empty() ? "" : ",") + std::string("{\"buffer\":0,\"byteOffset\":") + std::to_string(offset) +
             ",\"byteLength\":" + std::to_string(length) + ",\"target\":" + std::to_string(target) + "}";
  };
  auto add_accessor = [&](int component, std::size_t count, const char* type, const std::string& extra) {
    accessors += (accessors.empty() ? "" : ",") + std::string("{\"bufferView\":") + std::to_string(accessor) +
                 ",\"componentType\":" + std::to_string(component) + ",\"count\":" + std::to_string(count) +
                 ",\"type\":\"" + type + "\"" + extra + "}";
    return accessor++;
  };
  for (std::size_t o = 0; o < objects.size(); ++o) {
    const BuildObject& object = objects[o];
    const std::size_t count = object.positions.size() / 3;
    const std::vector<float> positions = written_positions(object, up);
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) {
      for (int k = 0; k < 3; ++k) {
        const float p = positions[3 * i + k];
        // The bounds start from the first vertex. An object with no vertices keeps the zero
        // bounds.
        if (i == 0 || p < low[k]) low[k] = p;
        if (i == 0 || p > high[k]) high[k] = p;
      }
    }
    char bounds[160];
    std::snprintf(bounds, sizeof bounds, ",\"min\":[%.9g,%.9g,%.9g],\"max\":[%.9g,%.9g,%.9g]", low[0], low[1], low[2],
                  high[0], high[1], high[2]);
    std::size_t offset = bin.size();
    for (const float p : positions) put_f32le(bin, p);
    add_view(offset, bin.size() - offset, 34962);
    const int position = add_accessor(5126, count, "VEC3", bounds);
    std::string attributes = "\"POSITION\":" + std::to_string(position);
    if (!object.uvs.empty()) {
      offset = bin.size();
      for (std::size_t i = 0; i < object.uvs.size(); i += 2) {
        put_f32le(bin, object.uvs[i]);
        // glTF puts the texture origin at the top left, so v is flipped: v = 1 becomes 0.
        put_f32le(bin, 1.0f - object.uvs[i + 1]);
      }
      add_view(offset, bin.size() - offset, 34962);
      attributes += ",\"TEXCOORD_0\":" + std::to_string(add_accessor(5126, count, "VEC2", ""));
    }
    offset = bin.size();
    for (const std::uint16_t index : object.faces) put_u16le(bin, index);
    while (bin.size() % 4 != 0) bin.push_back(0);
    add_view(offset, object.faces.size() * 2, 34963);
    const int indices = add_accessor(5123, object.faces.size(), "SCALAR", "");
    meshes += (o == 0 ? "" : ",") + std::string("{\"primitives\":[{\"attributes\":{") + attributes +
              "},\"indices\":" + std::to_string(indices) + "}]}";
    // Mesh o and node o share an index, so node o refers to its own object's mesh.
    nodes += (o == 0 ? "" : ",") + std::string("{\"name\":\"") + object.name + "\",\"mesh\":" + std::to_string(o) + "}";
  }
  std::string roots;
  for (std::size_t o = 0; o < objects.size(); ++o) roots += (o == 0 ? "" : ",") + std::to_string(o);
  std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
                     "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors +
                     "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
                     "}]}";
  while (json.size() % 4 != 0) json += ' ';
  std::vector<unsigned char> out;
  put_u32le(out, 0x46546C67);  // "glTF"
  put_u32le(out, 2);
  // The total length is the 12-byte file header plus two 8-byte chunk headers and both payloads.
  put_u32le(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put_u32le(out, static_cast<std::uint32_t>(json.size()));
  put_u32le(out, 0x4E4F534A);  // "JSON"
  out.insert(out.end(), json.begin(), json.end());
  put_u32le(out, static_cast<std::uint32_t>(bin.size()));
  put_u32le(out, 0x004E4942);  // "BIN"
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}
