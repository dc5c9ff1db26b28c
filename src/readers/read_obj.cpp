// Wavefront OBJ through tinyobjloader; the rules are in read_obj.h.
#include "readers/read_obj.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/value_bits.h"
#include "mesh/vertex_join.h"
#include "readers/source_axes.h"

namespace {

// The bytes as a stream, without a copy.
class ByteStream : public std::streambuf {
 public:
  ByteStream(const char* data, std::size_t size) {
    char* begin = const_cast<char*>(data);  // only ever read
    setg(begin, begin, begin + size);
  }
};

// No material library is read: geometry needs none, and a model must not
// make the reader open a file it names.
class NoMaterials : public tinyobj::MaterialReader {
 public:
  bool operator()(const std::string&, std::vector<tinyobj::material_t>*, std::map<std::string, int>*, std::string*,
                  std::string*) override {
    return true;
  }
};

struct Float3 {
  float x, y, z;
};
struct Float2 {
  float x, y;
};

// The import library's single-precision vector steps, in its order, so that
// a quad is cut on the same diagonal bit for bit.
Float3 minus(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float3 normalized(const Float3& v) {
  const float length = std::sqrt(dot(v, v));
  if (length == 0) return v;
  const float inverse = 1.0f / length;
  return {v.x * inverse, v.y * inverse, v.z * inverse};
}
Float2 minus(const Float2& a, const Float2& b) { return {a.x - b.x, a.y - b.y}; }
float dot(const Float2& a, const Float2& b) { return a.x * b.x + a.y * b.y; }
bool operator!=(const Float2& a, const Float2& b) { return a.x != b.x || a.y != b.y; }

constexpr float PI_AS_THE_IMPORTER_HAS_IT = 3.1415926538f;

// The corner a quad is fanned from: its concave one, else the first.
unsigned quad_start(const Float3 p[4]) {
  for (unsigned i = 0; i < 4; ++i) {
    const Float3 left = normalized(minus(p[(i + 3) % 4], p[i]));
    const Float3 diagonal = normalized(minus(p[(i + 2) % 4], p[i]));
    const Float3 right = normalized(minus(p[(i + 1) % 4], p[i]));
    const float angle = std::acos(dot(left, diagonal)) + std::acos(dot(right, diagonal));
    if (angle > PI_AS_THE_IMPORTER_HAS_IT) return i;
  }
  return 0;
}

double area2d(const Float2& a, const Float2& b, const Float2& c) {
  return 0.5 * (a.x * (static_cast<double>(c.y) - b.y) + b.x * (static_cast<double>(a.y) - c.y) +
                c.x * (static_cast<double>(b.y) - a.y));
}
bool left_of(const Float2& from, const Float2& to, const Float2& p) { return area2d(from, p, to) > 0; }

bool inside(const Float2& p0, const Float2& p1, const Float2& p2, const Float2& p) {
  const Float2 v0 = minus(p1, p0), v1 = minus(p2, p0), v2 = minus(p, p0);
  const double d00 = dot(v0, v0), d01 = dot(v0, v1), d02 = dot(v0, v2), d11 = dot(v1, v1), d12 = dot(v1, v2);
  const double denominator = d00 * d11 - d01 * d01;
  if (denominator == 0.0) return false;
  const double inverse = 1.0 / denominator;
  const double u = (d11 * d02 - d01 * d12) * inverse;
  const double v = (d00 * d12 - d01 * d02) * inverse;
  return u > 0 && v > 0 && u + v < 1;
}

// A polygon of five or more corners cut into triangles of its corner numbers
// (0..n-1): ears cut in the plane across which its Newell normal is largest,
// in the order the import library cuts them, so that a concave polygon gives
// the same triangles. A polygon with no ear left keeps what was cut.
void cut_polygon(const std::vector<Float3>& p, std::vector<std::uint32_t>* triangles) {
  const int n = static_cast<int>(p.size());
  float sum_xy = 0, sum_yz = 0, sum_zx = 0;
  for (int k = 0; k < n; ++k) {
    const Float3& at = p[static_cast<std::size_t>((k + 1) % n)];
    const Float3& low = p[static_cast<std::size_t>(k)];
    const Float3& high = p[static_cast<std::size_t>((k + 2) % n)];
    sum_xy += at.x * (high.y - low.y);
    sum_yz += at.y * (high.z - low.z);
    sum_zx += at.z * (high.x - low.x);
  }
  const float ax = std::fabs(sum_yz), ay = std::fabs(sum_zx), az = std::fabs(sum_xy);
  int a = 0, b = 1;
  float facing = sum_xy;
  if (ax > ay) {
    if (ax > az) {
      a = 1;
      b = 2;
      facing = sum_yz;
    }
  } else if (ay > az) {
    a = 2;
    b = 0;
    facing = sum_zx;
  }
  if (facing < 0.f) std::swap(a, b);
  auto coordinate = [](const Float3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  std::vector<Float2> flat(p.size());
  for (std::size_t k = 0; k < p.size(); ++k) flat[k] = {coordinate(p[k], a), coordinate(p[k], b)};
  std::vector<unsigned char> done(p.size(), 0);

  int left = n, ear = 0, prev = n - 1, next = 0;
  auto emit = [triangles](int i, int j, int k) {
    triangles->push_back(static_cast<std::uint32_t>(i));
    triangles->push_back(static_cast<std::uint32_t>(j));
    triangles->push_back(static_cast<std::uint32_t>(k));
  };
  auto is_done = [&done](int k) { return done[static_cast<std::size_t>(k)] != 0; };
  while (left > 3) {
    int wraps = 0;
    for (ear = next;; prev = ear, ear = next) {
      next = ear + 1;
      while (true) {
        if (next >= n) next = 0;
        if (!is_done(next)) break;
        ++next;
      }
      // twice round without an ear: give up
      if (next < ear && ++wraps == 2) break;
      const Float2 &p0 = flat[static_cast<std::size_t>(prev)], &p1 = flat[static_cast<std::size_t>(ear)],
                   &p2 = flat[static_cast<std::size_t>(next)];
      if (left_of(p0, p2, p1)) continue;  // not convex
      bool empty = true;
      for (const Float2& other : flat) {
        if (other != p1 && other != p2 && other != p0 && inside(p0, p1, p2, other)) {
          empty = false;
          break;
        }
      }
      if (empty) break;
    }
    if (wraps == 2) {
      left = 0;
      break;
    }
    emit(prev, ear, next);
    done[static_cast<std::size_t>(ear)] = 1;
    --left;
  }
  if (left > 0) {
    int k = 0;
    int last[3];
    for (int& corner : last) {
      while (is_done(k)) ++k;
      corner = k++;
    }
    emit(last[0], last[1], last[2]);
  }
  // The import library then turns a triangle whose first corner is the one
  // before it began with, so that its polygon encoding does not run the two
  // together: the same turn keeps the corner order of the bytes.
  std::uint32_t before = UINT32_MAX;
  for (std::size_t t = 0; t < triangles->size(); t += 3) {
    std::uint32_t* corner = triangles->data() + t;
    if (corner[0] == before) std::rotate(corner, corner + 2, corner + 3);
    before = corner[0];
  }
}

// An `f` line: its number of corners, and the material it is drawn in (a
// number per `usemtl` name, 0 for none).
struct FaceLine {
  std::size_t corners;
  std::uint32_t material;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; }

// Every `f` line in file order: tinyobjloader keeps a face's count in a byte,
// leaves out faces of fewer than three corners (which the import library
// keeps as points and lines) and, without the material library, cannot tell
// one material from another (the import library splits an object by them).
std::vector<FaceLine> face_lines(const char* data, std::size_t size) {
  std::vector<FaceLine> lines;
  std::vector<std::string> materials{""};
  std::uint32_t material = 0;
  std::size_t at = 0;
  while (at < size) {
    const char* end_of_line = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
    const std::size_t end = end_of_line == nullptr ? size : static_cast<std::size_t>(end_of_line - data);
    std::size_t k = at;
    while (k < end && (data[k] == ' ' || data[k] == '\t')) ++k;
    if (k + 1 < end && data[k] == 'f' && blank(data[k + 1])) {
      std::size_t count = 0;
      bool in_word = false;
      for (std::size_t j = k + 1; j < end; ++j) {
        if (!blank(data[j]) && !in_word) ++count;
        in_word = !blank(data[j]);
      }
      lines.push_back(FaceLine{count, material});
    } else if (end - k > 6 && std::memcmp(data + k, "usemtl", 6) == 0 && blank(data[k + 6])) {
      std::size_t first = k + 6, last = end;
      while (first < last && blank(data[first])) ++first;
      while (last > first && blank(data[last - 1])) --last;
      const std::string name(data + first, last - first);
      const auto known = std::find(materials.begin(), materials.end(), name);
      material = static_cast<std::uint32_t>(known - materials.begin());
      if (known == materials.end()) materials.push_back(name);
    }
    at = end + 1;
  }
  return lines;
}

// Whether the text at p, after a sign, is nan or inf in any case.
bool non_finite_word(const char* p, const char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (end - p < 3) return false;
  const char word[3] = {static_cast<char>(p[0] | 0x20), static_cast<char>(p[1] | 0x20), static_cast<char>(p[2] | 0x20)};
  return std::memcmp(word, "nan", 3) == 0 || std::memcmp(word, "inf", 3) == 0;
}

// tinyobjloader reads a coordinate of nan or inf as 0, where the import
// library reads what it says and the conversion then refuses the model: the
// positions that say so get their value back.
void restore_non_finite(std::string_view text, tinyobj::attrib_t* attrib) {
  bool any = false;
  const char* const end_of_text = text.data() + text.size();
  // the first letters alone, each found a block at a time
  for (const char first : {'n', 'N', 'i', 'I'}) {
    for (const char* p = text.data(); !any && p < end_of_text; ++p) {
      p = static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(end_of_text - p)));
      if (p == nullptr) break;
      any = non_finite_word(p, end_of_text);
    }
  }
  if (!any) return;
  std::size_t vertex = 0, at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == text.npos) end = text.size();
    std::size_t k = at;
    while (k < end && (text[k] == ' ' || text[k] == '\t')) ++k;
    if (k + 1 < end && text[k] == 'v' && blank(text[k + 1])) {
      const std::string line(text.substr(k + 2, end - k - 2));
      const char* p = line.c_str();
      for (std::size_t c = 0; c < 3 && 3 * vertex + c < attrib->vertices.size(); ++c) {
        p += std::strspn(p, " \t");
        const std::size_t length = std::strcspn(p, " \t\r");
        if (non_finite_word(p, p + length)) attrib->vertices[3 * vertex + c] = std::strtof(p, nullptr);
        p += length;
      }
      ++vertex;
    }
    at = end + 1;
  }
}

using CornerJoin = VertexJoin<8>;

struct Source {
  const tinyobj::attrib_t& attrib;
  std::size_t positions, texcoords, normals;
};

bool index_valid(const tinyobj::index_t& index, const Source& source) {
  if (index.vertex_index < 0 || static_cast<std::size_t>(index.vertex_index) >= source.positions) return false;
  if (index.texcoord_index >= 0 && static_cast<std::size_t>(index.texcoord_index) >= source.texcoords) return false;
  if (index.normal_index >= 0 && static_cast<std::size_t>(index.normal_index) >= source.normals) return false;
  return index.texcoord_index >= -1 && index.normal_index >= -1;
}

Float3 position_of(const Source& source, int index) {
  const float* v = &source.attrib.vertices[3 * static_cast<std::size_t>(index)];
  return {v[0], v[1], v[2]};
}

class ObjReader {
 public:
  ObjReader(const Source& source, const Affine& change, AssimpReadInfo* info)
      : source_(source), change_(change), info_(info) {}

  // One shape's faces, of the sizes and materials given, into an object for
  // each run of faces in one material.
  void read_shape(const tinyobj::shape_t& shape, const std::vector<FaceLine>& faces, bool grouped, PlainModel* model) {
    std::size_t first = 0;
    for (std::size_t f = 0; f < faces.size();) {
      std::size_t end = f, corners = 0;
      while (end < faces.size() && faces[end].material == faces[f].material) corners += faces[end++].corners;
      read_run(shape, faces, f, end, first, grouped, model);
      first += corners;
      f = end;
    }
  }

  // Faces begin..end of a shape, whose corners start at first, as one object.
  void read_run(const tinyobj::shape_t& shape, const std::vector<FaceLine>& faces, std::size_t begin, std::size_t end,
                std::size_t first, bool grouped, PlainModel* model) {
    const tinyobj::mesh_t& mesh = shape.mesh;
    PlainObject& object = model->objects.emplace_back();
    // faces before any object or group: the import library's default object
    object.named = true;
    object.name = shape.name.empty() ? "defaultobject" : shape.name;
    std::size_t last = first;
    for (std::size_t f = begin; f < end; ++f) last += faces[f].corners;
    bool textured = false;
    for (std::size_t k = first; k < last; ++k) textured = textured || mesh.indices[k].texcoord_index >= 0;
    joined_.restart(0);
    joined_.reserve(last - first);
    ++run_;
    if (recent_.size() < source_.positions) recent_.resize(source_.positions);
    for (std::size_t f = begin; f < end; ++f) {
      const std::size_t n = faces[f].corners;
      const std::size_t before = object.corners.size();
      if (n == 3) {
        for (std::size_t k = 0; k < 3; ++k) object.corners.push_back(join(mesh.indices[first + k], textured, &object));
      } else {
        cut_face(mesh, first, n, textured, &object);
      }
      const bool keep_smoothing = info_->smoothing_groups;
      if (keep_smoothing) {
        const std::uint32_t group = f < mesh.smoothing_group_ids.size() ? mesh.smoothing_group_ids[f] : 0;
        const std::uint32_t mask = !grouped ? 1u : group == 0 ? 0u : 1u << ((group - 1) % 32);
        if (group != 0) ++info_->smoothing_faces;
        object.smoothing.insert(object.smoothing.end(), (object.corners.size() - before) / 3, mask);
      }
      first += n;
    }
    // an object without triangles is none, as in the import library
    if (object.corners.empty()) {
      model->objects.pop_back();
    } else if (textured) {
      info_->has_texture_coords = 1;
    }
  }

  // A quad or polygon into triangles of the object, its corners joined.
  void cut_face(const tinyobj::mesh_t& mesh, std::size_t first, std::size_t n, bool textured, PlainObject* object) {
    corners_.clear();
    for (std::size_t k = 0; k < n; ++k) corners_.push_back(position_of(source_, mesh.indices[first + k].vertex_index));
    cut_.clear();
    if (n == 4) {
      const unsigned s = quad_start(corners_.data());
      for (const unsigned k : {0u, 1u, 2u, 0u, 2u, 3u}) cut_.push_back((s + k) % 4);
    } else {
      cut_polygon(corners_, &cut_);
    }
    // a corner no triangle kept (a polygon whose cut gave up) is no vertex,
    // and the others join in corner order
    kept_.assign(n, 0);
    for (const std::uint32_t k : cut_) kept_[k] = 1;
    vertex_.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
      if (kept_[k] != 0) vertex_[k] = join(mesh.indices[first + k], textured, object);
    }
    for (const std::uint32_t k : cut_) object->corners.push_back(vertex_[k]);
  }

  void report_bounds() const {
    if (!(low_.x <= high_.x && low_.y <= high_.y && low_.z <= high_.z)) return;
    info_->has_source_bounds = true;
    const double low[3] = {low_.x, low_.y, low_.z}, high[3] = {high_.x, high_.y, high_.z};
    std::copy(low, low + 3, info_->source_min);
    std::copy(high, high + 3, info_->source_max);
  }

 private:
  std::uint32_t join(const tinyobj::index_t& index, bool textured, PlainObject* object) {
    // the same three numbers are the same key: the vertex they got last in
    // this run, without the key's hash
    Recent& recent = recent_[static_cast<std::size_t>(index.vertex_index)];
    if (recent.run == run_ && recent.texcoord == index.texcoord_index && recent.normal == index.normal_index) {
      return recent.vertex;
    }
    const std::vector<float>& v = source_.attrib.vertices;
    const std::size_t p = 3 * static_cast<std::size_t>(index.vertex_index);
    CornerJoin::Key key{};
    key[0] = value_bits(v[p]);
    key[1] = value_bits(v[p + 1]);
    key[2] = value_bits(v[p + 2]);
    TexCoord uv{0, 0};
    if (index.texcoord_index >= 0) {
      const std::size_t t = 2 * static_cast<std::size_t>(index.texcoord_index);
      uv = TexCoord{source_.attrib.texcoords[t], source_.attrib.texcoords[t + 1]};
      key[3] = value_bits(uv.u);
      key[4] = value_bits(uv.v);
    }
    if (index.normal_index >= 0) {
      const std::size_t q = 3 * static_cast<std::size_t>(index.normal_index);
      key[5] = value_bits(source_.attrib.normals[q]);
      key[6] = value_bits(source_.attrib.normals[q + 1]);
      key[7] = value_bits(source_.attrib.normals[q + 2]);
    }
    const CornerJoin::Joined corner = joined_.join(key);
    if (corner.added) {
      const Point3d source{v[p], v[p + 1], v[p + 2]};
      add_to_bounds(source);
      object->positions.push_back(change_.identity ? Vector3{v[p], v[p + 1], v[p + 2]}
                                                   : rounded(applied(change_, source)));
      if (textured) object->texcoords.push_back(uv);
    }
    recent = Recent{run_, index.texcoord_index, index.normal_index, corner.vertex};
    return corner.vertex;
  }

  // NaN takes no part
  void add_to_bounds(const Point3d& p) {
    low_ = Point3d{std::fmin(low_.x, p.x), std::fmin(low_.y, p.y), std::fmin(low_.z, p.z)};
    high_ = Point3d{std::fmax(high_.x, p.x), std::fmax(high_.y, p.y), std::fmax(high_.z, p.z)};
  }

  const Source& source_;
  const Affine& change_;
  AssimpReadInfo* info_;
  CornerJoin joined_;
  // by position index: the corner last joined there, and in which run
  struct Recent {
    std::uint32_t run;
    int texcoord, normal;
    std::uint32_t vertex;
  };
  std::vector<Recent> recent_;
  std::uint32_t run_ = 0;
  // a polygon's positions, triangles, kept corners and their vertices
  std::vector<Float3> corners_;
  std::vector<std::uint32_t> cut_, vertex_;
  std::vector<unsigned char> kept_;
  Point3d low_{INFINITY, INFINITY, INFINITY};
  Point3d high_{-INFINITY, -INFINITY, -INFINITY};
};

void start_read(AssimpReadInfo* info, PlainModel* model) {
  info->has_texture_coords = 0;
  info->dropped_points = 0;
  info->dropped_lines = 0;
  info->smoothing_faces = 0;
  info->error.clear();
  info->refused_files.clear();
  info->up_from = AssimpUpFrom::format;
  info->meters_per_unit = 1.0;
  info->has_source_bounds = false;
  std::fill(info->source_min, info->source_min + 3, 0.0);
  std::fill(info->source_max, info->source_max + 3, 0.0);
  *model = PlainModel{};
}

// tinyobjloader's first complaint, without its line break
std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == '.' || line.back() == ' ')) line.pop_back();
  return line;
}

ReadStatus read_bytes(const char* data, std::size_t size, AssimpReadInfo* info, PlainModel* model, std::string* log) {
  start_read(info, model);
  // the import library's floor, which it refuses with these words
  if (size < 16) {
    info->error = "OBJ-file is too small.";
    return READ_ERR_READ;
  }
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string& warnings = *log;
  std::string errors;
  ByteStream buffer(data, size);
  std::istream stream(&buffer);
  NoMaterials no_materials;
  if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warnings, &errors, &stream, &no_materials, false, false)) {
    info->error = "OBJ: " + (errors.empty() ? std::string("malformed file") : first_line(errors));
    return READ_ERR_READ;
  }
  restore_non_finite(std::string_view(data, size), &attrib);
  const Source source{attrib, attrib.vertices.size() / 3, attrib.texcoords.size() / 2, attrib.normals.size() / 3};

  // every face's size and material: from tinyobjloader, or from the lines
  // where it cannot tell them
  std::vector<std::vector<FaceLine>> faces(shapes.size());
  bool told = true;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    std::size_t sum = 0;
    for (const unsigned char n : shapes[s].mesh.num_face_vertices) {
      faces[s].push_back(FaceLine{n, 0});
      sum += n;
    }
    told = told && sum == shapes[s].mesh.indices.size();
  }
  const std::string_view text(data, size);
  if (!told || warnings.find("Degenerated face") != std::string::npos || text.find("usemtl") != text.npos) {
    std::size_t line = 0;
    const std::vector<FaceLine> lines = face_lines(data, size);
    auto count_dropped = [&lines, &line, info]() {
      for (; line < lines.size() && lines[line].corners < 3; ++line) {
        if (lines[line].corners == 1) ++info->dropped_points;
        if (lines[line].corners == 2) ++info->dropped_lines;
      }
    };
    for (std::size_t s = 0; s < shapes.size(); ++s) {
      for (FaceLine& face : faces[s]) {
        count_dropped();
        if (line < lines.size()) face = lines[line++];
      }
    }
    count_dropped();
  }

  bool grouped = false;
  bool primitives = info->dropped_points > 0 || info->dropped_lines > 0;
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const tinyobj::mesh_t& mesh = shapes[s].mesh;
    std::size_t sum = 0;
    for (const FaceLine& face : faces[s]) sum += face.corners;
    if (sum != mesh.indices.size()) {
      info->error = "OBJ: the faces' corners cannot be told apart";
      return READ_ERR_READ;
    }
    for (const tinyobj::index_t& index : mesh.indices) {
      if (!index_valid(index, source)) {
        info->error = "OBJ: a face names a vertex, texture coordinate or normal the file does not have";
        return READ_ERR_READ;
      }
    }
    for (const tinyobj::index_t& index : shapes[s].points.indices) {
      if (!index_valid(index, source)) {
        info->error = "OBJ: a point names a vertex the file does not have";
        return READ_ERR_READ;
      }
    }
    for (const tinyobj::index_t& index : shapes[s].lines.indices) {
      if (!index_valid(index, source)) {
        info->error = "OBJ: a line names a vertex the file does not have";
        return READ_ERR_READ;
      }
    }
    info->dropped_points += static_cast<long>(shapes[s].points.indices.size());
    for (const int n : shapes[s].lines.num_line_vertices) info->dropped_lines += std::max(n - 1, 0);
    for (const unsigned group : mesh.smoothing_group_ids) grouped = grouped || group != 0;
    primitives =
        primitives || !mesh.indices.empty() || !shapes[s].points.indices.empty() || !shapes[s].lines.indices.empty();
  }
  // vertices alone make no model (the import library refuses them too)
  if (!primitives) {
    info->error = "OBJ: no faces, lines or points";
    return READ_ERR_READ;
  }

  AxisSystem axes = info->axes;
  if (info->up != AssimpUp::automatic) {
    axes = info->up == AssimpUp::z ? Z_UP : Y_UP;
    info->up_from = AssimpUpFrom::given;
  }
  info->up_axis = static_cast<char>('x' + axes.up.index);
  const Affine change = change_of_axes(axes, 1.0, info->forward);
  ObjReader reader(source, change, info);
  for (std::size_t s = 0; s < shapes.size(); ++s) reader.read_shape(shapes[s], faces[s], grouped, model);
  reader.report_bounds();
  std::reverse(model->objects.begin(), model->objects.end());  // the last read is written first
  model->has_texture_coords = info->has_texture_coords;
  return READ_OK;
}

// Whether a line starts with the word at position at (after blanks).
bool line_starts_with_word(std::string_view text, std::size_t at) {
  std::size_t k = at;
  while (k > 0 && (text[k - 1] == ' ' || text[k - 1] == '\t')) --k;
  return k == 0 || text[k - 1] == '\n' || text[k - 1] == '\r';
}

// tinyobjloader turns a skin weight's joint number to an int unchecked (an
// infinite one is undefined behaviour); no weight is geometry, so their
// lines become comments. Returns false when there are none.
bool without_weights(std::string_view text, std::string* copy) {
  bool found = false;
  for (std::size_t at = text.find("vw"); at != text.npos; at = text.find("vw", at + 2)) {
    if (at + 2 < text.size() && blank(text[at + 2]) && line_starts_with_word(text, at)) {
      if (!found) copy->assign(text);
      found = true;
      (*copy)[at] = '#';
    }
  }
  return found;
}

ReadStatus read_guarded(const char* data, std::size_t size, AssimpReadInfo* info, PlainModel* model) {
  std::string warnings;
  ReadStatus status = READ_OK;
  try {
    std::string copy;
    if (without_weights(std::string_view(data, size), &copy)) {
      data = copy.data();
      size = copy.size();
    }
    status = read_bytes(data, size, info, model, &warnings);
  } catch (const std::bad_alloc&) {
    *model = PlainModel{};
    info->error = "out of memory";
    status = READ_ERR_MEMORY;
  }
  // the reader's log, as the import library's goes to standard error when asked
  if (info->verbose) {
    if (!warnings.empty()) std::fprintf(stderr, "tinyobjloader: %s", warnings.c_str());
    if (!info->error.empty()) std::fprintf(stderr, "tinyobjloader: %s\n", info->error.c_str());
  }
  return status;
}

}  // namespace

ReadStatus read_obj_plain_memory(const void* data, std::size_t size, const char*, AssimpReadInfo* info,
                                 PlainModel* model) {
  return read_guarded(static_cast<const char*>(data), size, info, model);
}

ReadStatus read_obj_plain(const char* path, AssimpReadInfo* info, PlainModel* model) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    start_read(info, model);
    info->error = std::string("cannot open ") + path;
    return READ_ERR_OPEN;
  }
  std::string bytes;
  char chunk[1 << 16];
  std::size_t got = 0;
  try {
    // one allocation for a file whose size is known; a pipe grows as it comes
    if (std::fseek(file, 0, SEEK_END) == 0) {
      const long length = std::ftell(file);
      if (length > 0) bytes.reserve(static_cast<std::size_t>(length));
      std::rewind(file);
    }
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  } catch (const std::bad_alloc&) {
    std::fclose(file);
    start_read(info, model);
    info->error = "out of memory";
    return READ_ERR_MEMORY;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    start_read(info, model);
    info->error = std::string("cannot read ") + path;
    return READ_ERR_READ;
  }
  return read_guarded(bytes.data(), bytes.size(), info, model);
}
