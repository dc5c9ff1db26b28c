// qzmtool render: an orthographic z-buffer rasteriser with Lambert shading,
// written out through libpng.
#include "show/render.h"

#include <png.h>

#include <algorithm>  // std::min, std::max
#include <cmath>      // std::sqrt, std::floor, std::ceil, std::isfinite, std::lround
#include <cstdint>
#include <cstdio>   // std::fprintf
#include <cstring>  // std::strcmp
#include <limits>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"
#include "convert/report.h"
#include "mesh/mesh_store.h"
#include "model_input.h"
#include "output_file.h"
#include "output_text.h"
#include "writer/qzm_file.h"

// Fixed colours, so that pictures compare between runs and machines; the
// darkest shade of the model still differs from the background.
static constexpr unsigned char BACKGROUND[3] = {36, 40, 48};
static constexpr double MODEL_COLOUR[3] = {230.0, 190.0, 140.0};
static constexpr double AMBIENT = 0.22;
static constexpr double DIFFUSE = 0.78;

struct Vec {
  double x, y, z;
};

static Vec operator+(Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vec operator-(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vec operator*(double s, Vec a) { return Vec{s * a.x, s * a.y, s * a.z}; }
static double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
static Vec cross(Vec a, Vec b) { return Vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
static double length(Vec a) { return std::sqrt(dot(a, a)); }
// Zero stays zero: callers fall back to another normal.
static Vec unit(Vec a) {
  const double l = length(a);
  return l > 0.0 && std::isfinite(l) ? (1.0 / l) * a : Vec{0.0, 0.0, 0.0};
}

// The model in floats: one merged mesh, every face corner below the vertex count.
struct RenderMesh {
  std::vector<Vec> positions;
  std::vector<Vec> vertex_normals;
  std::vector<Vec> face_normals;
  std::vector<std::uint32_t> faces;  // a, b, c per face
};

// Right, up and forward (into the picture) for a view; right = forward x up.
struct Camera {
  Vec right, up, forward;
};

bool render_view_from_name(const char* name, RenderView* view) {
  static const char* const NAMES[] = {"front", "side", "top", "iso"};
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(name, NAMES[i]) == 0) {
      *view = static_cast<RenderView>(i);
      return true;
    }
  }
  return false;
}

static Camera camera_for(RenderView view) {
  switch (view) {
    case VIEW_FRONT:
      return Camera{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    case VIEW_SIDE:
      return Camera{{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
    case VIEW_TOP:
      return Camera{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    case VIEW_ISO:
      break;
  }
  const Vec forward = unit(Vec{-1, 1, -1});
  const Vec right = unit(cross(forward, Vec{0, 0, 1}));
  return Camera{right, cross(right, forward), forward};
}

static Vec qzm_vector(const std::vector<std::int16_t>& values, std::size_t i, double unit_size) {
  return Vec{values[3 * i] / unit_size, values[3 * i + 1] / unit_size, values[3 * i + 2] / unit_size};
}

static bool mesh_from_qzm(const ToolInput& input, RenderMesh* mesh) {
  QzmFile file;
  if (qzm_read_file(input.path.c_str(), &file) != QZM_READ_OK) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(cannot_read(input.name, input.path)).c_str());
    return false;
  }
  if (!qzm_file_faults(file, 0).empty()) {
    std::fprintf(stderr, "qzmtool: %s is not a valid QZM file (see qzmtool info)\n", line_text(input.name).c_str());
    return false;
  }
  for (std::size_t i = 0; i < file.vertex_count; ++i) {
    mesh->positions.push_back(qzm_vector(file.positions, i, 1.0));
    mesh->vertex_normals.push_back(qzm_vector(file.vertex_normals, i, 256.0));
  }
  for (std::size_t i = 0; i < file.face_count; ++i)
    mesh->face_normals.push_back(qzm_vector(file.face_normals, i, 256.0));
  mesh->faces.assign(file.faces.begin(), file.faces.end());
  return true;
}

static Vec store_vector(const Vector3& v) { return Vec{v.x, v.y, v.z}; }

// Reads the input as the converter does, up to the normals; positions stay
// unscaled.
static bool mesh_from_input(const ToolInput& input, const ConvertOptions& options, RenderMesh* mesh) {
  MeshStore store;
  ConvertResult result;
  const ConvertStatus status = convert_for_display(input_request(input, options), &store, &result);
  if (!input_model_loaded(status)) {
    std::fprintf(stderr, "qzmtool: %s: %s\n", line_text(input.name).c_str(),
                 line_text(input_failure(input, status, result)).c_str());
    return false;
  }
  std::uint32_t base = 0;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        mesh->positions.push_back(store_vector(block->positions[slot]));
        mesh->vertex_normals.push_back(store_vector(block->normals[slot]));
      }
    }
    const std::uint32_t count = static_cast<std::uint32_t>(object->vertex_count);
    for (const FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        const FaceIndices& f = block->indices[slot];
        if (f.a >= count || f.b >= count || f.c >= count) continue;  // qzm refuses these; draw the rest
        mesh->faces.insert(mesh->faces.end(), {base + f.a, base + f.b, base + f.c});
        mesh->face_normals.push_back(store_vector(block->normals[slot]));
      }
    }
    base += count;
  }
  return true;
}

// Where the model's vertices land in the picture: (px, py) in pixels, y down,
// and depth along the view, smaller nearer.
struct Projected {
  double px, py, depth;
};

// Fits the projection of the vertices the faces use into the picture, with a
// border of size / 16 pixels, keeping the proportions.
static std::vector<Projected> project(const RenderMesh& mesh, const Camera& camera, int size) {
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  bool any = false;
  for (std::uint32_t index : mesh.faces) {
    const Vec p = mesh.positions[index];
    const double x = dot(p, camera.right), y = dot(p, camera.up);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    if (!any || x < min_x) min_x = x;
    if (!any || x > max_x) max_x = x;
    if (!any || y < min_y) min_y = y;
    if (!any || y > max_y) max_y = y;
    any = true;
  }
  const double extent = std::max(max_x - min_x, max_y - min_y);
  const double drawable = size - 2 * (size / 16);
  const double scale = extent > 0.0 ? drawable / extent : 1.0;
  const double centre_x = (min_x + max_x) / 2, centre_y = (min_y + max_y) / 2;
  std::vector<Projected> out;
  for (const Vec& p : mesh.positions) {
    out.push_back(Projected{size / 2.0 + (dot(p, camera.right) - centre_x) * scale,
                            size / 2.0 - (dot(p, camera.up) - centre_y) * scale, dot(p, camera.forward)});
  }
  return out;
}

static double edge(const Projected& a, const Projected& b, double x, double y) {
  return (b.px - a.px) * (y - a.py) - (b.py - a.py) * (x - a.px);
}

struct Picture {
  int size;
  std::vector<unsigned char> rgb;
  std::vector<double> depth;
};

static void shade_pixel(Picture* picture, int index, Vec normal, Vec light) {
  const double lambert = std::max(0.0, dot(normal, light));
  for (int k = 0; k < 3; ++k) {
    const long value = std::lround(MODEL_COLOUR[k] * (AMBIENT + DIFFUSE * lambert));
    picture->rgb[3 * index + k] = static_cast<unsigned char>(std::min(255L, std::max(0L, value)));
  }
}

// The normal for shading: the stored vertex normals blended across the face,
// else the stored face normal, else the face's own; turned to the viewer
// when the face shows its back.
static Vec shading_normal(const RenderMesh& mesh, std::size_t face, const double* weights, Vec geometric,
                          const Camera& camera) {
  Vec n{0, 0, 0};
  for (int k = 0; k < 3; ++k) n = n + weights[k] * mesh.vertex_normals[mesh.faces[3 * face + k]];
  n = unit(n);
  if (length(n) == 0.0) n = unit(mesh.face_normals[face]);
  if (length(n) == 0.0) n = geometric;
  return dot(geometric, camera.forward) > 0.0 ? -1.0 * n : n;
}

static void draw_face(const RenderMesh& mesh, const std::vector<Projected>& screen, std::size_t face,
                      const Camera& camera, Vec light, Picture* picture) {
  const std::uint32_t* corners = &mesh.faces[3 * face];
  const Projected& a = screen[corners[0]];
  const Projected& b = screen[corners[1]];
  const Projected& c = screen[corners[2]];
  const double area = edge(a, b, c.px, c.py);
  if (area == 0.0 || !std::isfinite(area)) return;
  const Vec geometric = unit(cross(mesh.positions[corners[1]] - mesh.positions[corners[0]],
                                   mesh.positions[corners[2]] - mesh.positions[corners[0]]));
  const int size = picture->size;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.px, b.px, c.px}))));
  const int x1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({a.px, b.px, c.px}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.py, b.py, c.py}))));
  const int y1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({a.py, b.py, c.py}))));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;  // pixel centres are sampled
      const double weights[3] = {edge(b, c, cx, cy) / area, edge(c, a, cx, cy) / area, edge(a, b, cx, cy) / area};
      if (weights[0] < 0.0 || weights[1] < 0.0 || weights[2] < 0.0) continue;
      const double depth = weights[0] * a.depth + weights[1] * b.depth + weights[2] * c.depth;
      const int index = y * size + x;
      if (!(depth < picture->depth[index])) continue;
      picture->depth[index] = depth;
      shade_pixel(picture, index, shading_normal(mesh, face, weights, geometric, camera), light);
    }
  }
}

static Picture render_mesh(const RenderMesh& mesh, RenderView view, int size) {
  Picture picture{
      size, {}, std::vector<double>(static_cast<std::size_t>(size) * size, std::numeric_limits<double>::infinity())};
  for (std::size_t i = 0; i < picture.depth.size(); ++i)
    picture.rgb.insert(picture.rgb.end(), BACKGROUND, BACKGROUND + 3);
  const Camera camera = camera_for(view);
  // from the upper left, on the viewer's side
  const Vec light = unit(-0.45 * camera.right + 0.6 * camera.up - 0.65 * camera.forward);
  const std::vector<Projected> screen = project(mesh, camera, size);
  for (std::size_t face = 0; face < mesh.faces.size() / 3; ++face)
    draw_face(mesh, screen, face, camera, light, &picture);
  return picture;
}

// The picture as a PNG file's bytes; false when libpng could not make them.
static bool png_bytes(const Picture& picture, std::vector<unsigned char>* bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.size);
  image.height = static_cast<png_uint_32>(picture.size);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // the first call measures, the second writes
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr)) return false;
  bytes->resize(size);
  const int ok = png_image_write_to_memory(&image, bytes->data(), &size, 0, picture.rgb.data(), 0, nullptr);
  png_image_free(&image);
  bytes->resize(size);
  return ok != 0;
}

int render_command(const ToolInput& input, const ConvertOptions& options, const char* png_path, int size,
                   RenderView view) {
  if (!input.known()) {
    std::fprintf(stderr, "qzmtool: %s: %s\n", line_text(input.name).c_str(), line_text(input.problem).c_str());
    return 1;
  }
  RenderMesh mesh;
  if (!(input.qzm ? mesh_from_qzm(input, &mesh) : mesh_from_input(input, options, &mesh))) return 1;
  if (!input.qzm) {
    // the picture is of the model as read; what convert would say of it is said as convert says it
    std::vector<unsigned char> bytes;
    ConvertResult converted;
    ConvertWords words;
    convert_input(input, options, &bytes, &converted, &words);
    print_notices(input.name, words.notes, words.warnings, false);
  }
  std::vector<unsigned char> png;
  if (!png_bytes(render_mesh(mesh, view, size), &png)) {
    std::fprintf(stderr, "qzmtool: cannot make the picture of %s\n", line_text(input.name).c_str());
    return 1;
  }
  const std::string failure = write_output_file(
      png_path, input.path, [&png](std::FILE* stream) { std::fwrite(png.data(), 1, png.size(), stream); });
  if (!failure.empty()) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(failure).c_str());
    return 1;
  }
  return 0;
}
