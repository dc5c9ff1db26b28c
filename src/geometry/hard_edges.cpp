// Splitting vertices by smoothing group or crease angle.
#include "geometry/hard_edges.h"

#include <cmath>  // std::cos
#include <cstdint>
#include <numeric>  // std::iota
#include <vector>

#include "geometry/geometry.h"

namespace {

struct DisjointSets {
  std::vector<std::uint32_t> parent;
  explicit DisjointSets(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // the smaller index leads, so a set is known by its first face
  void join(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a < b) parent[b] = a;
    if (b < a) parent[a] = b;
  }
};

// For each vertex, the faces that use it in ascending order, each once.
void faces_of_vertices(const PlainObject& object, std::vector<std::uint32_t>* start,
                       std::vector<std::uint32_t>* faces) {
  const std::size_t vertex_count = object.positions.size();
  const std::size_t face_count = object.corners.size() / 3;
  start->assign(vertex_count + 1, 0);
  auto each_use = [&](auto&& use) {
    for (std::uint32_t f = 0; f < face_count; ++f) {
      const std::uint32_t* c = &object.corners[3 * f];
      for (int k = 0; k < 3; ++k) {
        if (c[k] >= vertex_count || (k > 0 && c[k] == c[0]) || (k == 2 && c[2] == c[1])) continue;
        use(c[k], f);
      }
    }
  };
  each_use([&](std::uint32_t v, std::uint32_t) { ++(*start)[v + 1]; });
  for (std::size_t v = 0; v < vertex_count; ++v) (*start)[v + 1] += (*start)[v];
  faces->resize((*start)[vertex_count]);
  std::vector<std::uint32_t> next(start->begin(), start->end() - 1);
  each_use([&](std::uint32_t v, std::uint32_t f) { (*faces)[next[v]++] = f; });
}

// Splits the vertices of object into one copy per set of the faces around
// it; joined(f, g) tells whether two faces of one vertex share a set.
template <class Joined>
void split_vertices(PlainObject* object, Joined joined) {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> faces;
  faces_of_vertices(*object, &start, &faces);
  const std::size_t vertex_count = object->positions.size();
  for (std::size_t v = 0; v < vertex_count; ++v) {
    const std::uint32_t first = start[v];
    const std::uint32_t count = start[v + 1] - first;
    if (count < 2) continue;
    DisjointSets sets(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      for (std::uint32_t j = i + 1; j < count; ++j) {
        if (sets.find(i) != sets.find(j) && joined(faces[first + i], faces[first + j])) sets.join(i, j);
      }
    }
    // the set of the first face keeps the vertex; each other set gets a copy
    std::vector<std::uint32_t> copy_of(count, 0);
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t leader = sets.find(i);
      if (leader != 0 && leader == i) {
        copy_of[i] = static_cast<std::uint32_t>(object->positions.size());
        object->positions.push_back(object->positions[v]);
        if (!object->texcoords.empty()) {
          // a vertex past the stored pairs reads as (0, 0), as its copy must
          if (object->texcoords.size() < object->positions.size() - 1) {
            object->texcoords.resize(object->positions.size() - 1, TexCoord{0.0f, 0.0f});
          }
          object->texcoords.push_back(v < object->texcoords.size() ? object->texcoords[v] : TexCoord{0.0f, 0.0f});
        }
      }
    }
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t leader = sets.find(i);
      if (leader == 0) continue;
      std::uint32_t* c = &object->corners[3 * faces[first + i]];
      for (int k = 0; k < 3; ++k) {
        if (c[k] == v) c[k] = copy_of[leader];
      }
    }
  }
}

}  // namespace

void split_by_smoothing_groups(PlainModel* model) {
  for (PlainObject& object : model->objects) {
    if (object.smoothing.size() != object.corners.size() / 3) continue;
    const std::vector<std::uint32_t>& masks = object.smoothing;
    split_vertices(&object, [&masks](std::uint32_t f, std::uint32_t g) { return (masks[f] & masks[g]) != 0; });
  }
}

void split_by_crease_angle(PlainModel* model, double degrees) {
  const double limit = std::cos(degrees * 3.14159265358979323846 / 180.0);
  for (PlainObject& object : model->objects) {
    const std::size_t face_count = object.corners.size() / 3;
    std::vector<Vector3> normals(face_count);
    std::vector<char> valid(face_count, 0);
    for (std::size_t f = 0; f < face_count; ++f) {
      const std::uint32_t* c = &object.corners[3 * f];
      if (c[0] >= object.positions.size() || c[1] >= object.positions.size() || c[2] >= object.positions.size()) {
        continue;
      }
      bool ok = false;
      normals[f] = geometry_face_normal(object.positions[c[0]], object.positions[c[1]], object.positions[c[2]], &ok);
      valid[f] = ok;
    }
    split_vertices(&object, [&](std::uint32_t f, std::uint32_t g) {
      if (!valid[f] || !valid[g]) return false;
      if (degrees >= 180.0) return true;
      const Vector3& n = normals[f];
      const Vector3& m = normals[g];
      if (n.x == m.x && n.y == m.y && n.z == m.z) return true;  // an angle of 0, whatever the rounding says
      const double dot = double{normals[f].x} * normals[g].x + double{normals[f].y} * normals[g].y +
                         double{normals[f].z} * normals[g].z;
      return dot >= limit;
    });
  }
}
