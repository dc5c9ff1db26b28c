// Splitting vertices by smoothing group or crease angle.
#include "geometry/hard_edges.h"

#include <algorithm>  // std::stable_sort
#include <cmath>      // std::cos
#include <cstdint>
#include <numeric>  // std::iota
#include <vector>

#include "geometry/geometry.h"
#include "mesh/vertex_join.h"

namespace {

struct DisjointSets {
  std::vector<std::uint32_t> parent;
  // every element alone again; the storage is kept from vertex to vertex
  void reset(std::size_t count) {
    parent.resize(count);
    std::iota(parent.begin(), parent.end(), 0u);
  }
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

// Joins every pair of faces that joined(f, g) accepts: faces[first + i] for
// i < count, each against each.
template <class Joined>
void join_pairs(const std::vector<std::uint32_t>& faces, std::uint32_t first, std::uint32_t count, Joined joined,
                DisjointSets* sets) {
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::uint32_t j = i + 1; j < count; ++j) {
      if (sets->find(i) != sets->find(j) && joined(faces[first + i], faces[first + j])) sets->join(i, j);
    }
  }
}

// Splits the vertices of object into one copy per set of the faces around
// it; join(faces, first, count, sets) joins the sets of a vertex's faces.
template <class Join>
void split_vertices(PlainObject* object, Join join) {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> faces;
  faces_of_vertices(*object, &start, &faces);
  const std::size_t vertex_count = object->positions.size();
  DisjointSets sets;
  // a vertex's copy for each set but its first face's, keyed by the set's
  // first face and numbered after the vertices there are; one vertex at a
  // time keeps the table small
  VertexJoin<1> copies;
  for (std::size_t v = 0; v < vertex_count; ++v) {
    const std::uint32_t first = start[v];
    const std::uint32_t count = start[v + 1] - first;
    if (count < 2) continue;
    if (!join.may_split(faces, first, count)) continue;
    sets.reset(count);
    join(faces, first, count, &sets);
    copies.restart(static_cast<std::uint32_t>(object->positions.size()));
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t leader = sets.find(i);
      if (leader == 0) continue;
      const auto copy = copies.join({leader});
      if (copy.added) {
        object->positions.push_back(object->positions[v]);
        if (!object->texcoords.empty()) {
          // a vertex past the stored pairs reads as (0, 0), as its copy must
          if (object->texcoords.size() < object->positions.size() - 1) {
            object->texcoords.resize(object->positions.size() - 1, TexCoord{0.0f, 0.0f});
          }
          object->texcoords.push_back(v < object->texcoords.size() ? object->texcoords[v] : TexCoord{0.0f, 0.0f});
        }
      }
      std::uint32_t* c = &object->corners[3 * faces[first + i]];
      for (int k = 0; k < 3; ++k) {
        if (c[k] == v) c[k] = copy.vertex;
      }
    }
  }
}

// Faces that share a bit are joined through the first face with that bit,
// so a vertex of many faces costs 32 steps a face, not one per pair.
struct GroupJoin {
  const std::vector<std::uint32_t>& masks;

  // all faces of one nonzero mask form one set: nothing to split
  bool may_split(const std::vector<std::uint32_t>& faces, std::uint32_t first, std::uint32_t count) const {
    const std::uint32_t mask = masks[faces[first]];
    if (mask == 0) return true;
    for (std::uint32_t i = 1; i < count; ++i) {
      if (masks[faces[first + i]] != mask) return true;
    }
    return false;
  }

  void operator()(const std::vector<std::uint32_t>& faces, std::uint32_t first, std::uint32_t count,
                  DisjointSets* sets) const {
    std::uint32_t holder[32];
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t mask = masks[faces[first + i]];
      for (int bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1u) == 0) continue;
        if ((seen >> bit & 1u) != 0) {
          sets->join(holder[bit], i);
        } else {
          holder[bit] = i;
          seen |= 1u << bit;
        }
      }
    }
  }
};

// Faces joined by angle, each pair tested; at 180 degrees or more every face
// with a normal joins the first such face, in one step a face.
template <class Joined>
struct AngleJoin {
  Joined joined;
  bool join_all;
  const std::vector<char>& valid;
  bool may_split(const std::vector<std::uint32_t>&, std::uint32_t, std::uint32_t) const { return true; }
  void operator()(const std::vector<std::uint32_t>& faces, std::uint32_t first, std::uint32_t count,
                  DisjointSets* sets) const {
    if (!join_all) {
      join_pairs(faces, first, count, joined, sets);
      return;
    }
    std::uint32_t leader = count;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!valid[faces[first + i]]) continue;
      if (leader == count) {
        leader = i;
      } else {
        sets->join(leader, i);
      }
    }
  }
};

}  // namespace

void split_by_smoothing_groups(PlainModel* model) {
  for (PlainObject& object : model->objects) {
    if (object.smoothing.size() != object.corners.size() / 3) continue;
    const std::vector<std::uint32_t>& masks = object.smoothing;
    split_vertices(&object, GroupJoin{masks});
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
    const auto joined = [&](std::uint32_t f, std::uint32_t g) {
      if (!valid[f] || !valid[g]) return false;
      if (degrees >= 180.0) return true;
      const Vector3& n = normals[f];
      const Vector3& m = normals[g];
      if (n.x == m.x && n.y == m.y && n.z == m.z) return true;  // an angle of 0, whatever the rounding says
      const double dot = double{normals[f].x} * normals[g].x + double{normals[f].y} * normals[g].y +
                         double{normals[f].z} * normals[g].z;
      return dot >= limit;
    };
    split_vertices(&object, AngleJoin<decltype(joined)>{joined, degrees >= 180.0, valid});
  }
}

std::vector<std::uint32_t> hard_edge_fans(std::span<const std::uint32_t> triangles,
                                          std::span<const std::uint8_t> hard) {
  const std::size_t corners = triangles.size() / 3 * 3;
  DisjointSets sets;
  sets.reset(corners);
  // each edge by its two vertices: the corners at its ends, and whether a
  // face flags it hard
  struct EdgeEnds {
    std::uint64_t key;
    std::uint32_t low_corner, high_corner;
    bool hard;
  };
  std::vector<EdgeEnds> edges;
  edges.reserve(corners);
  for (std::uint32_t f = 0; 3 * static_cast<std::size_t>(f) < corners; ++f) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t ca = 3 * f + k, cb = 3 * f + (k + 1) % 3;
      const std::uint32_t a = triangles[ca], b = triangles[cb];
      if (a == b) continue;
      const std::uint64_t key = static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
      edges.push_back(EdgeEnds{key, a < b ? ca : cb, a < b ? cb : ca, hard[ca] != 0});
    }
  }
  std::stable_sort(edges.begin(), edges.end(), [](const EdgeEnds& x, const EdgeEnds& y) { return x.key < y.key; });
  // the faces of one edge meet there unless one flags it: their corners at
  // each end join
  for (std::size_t group = 0; group < edges.size();) {
    std::size_t end = group;
    bool flagged = false;
    for (; end < edges.size() && edges[end].key == edges[group].key; ++end) flagged = flagged || edges[end].hard;
    for (std::size_t other = group + 1; !flagged && other < end; ++other) {
      sets.join(edges[group].low_corner, edges[other].low_corner);
      sets.join(edges[group].high_corner, edges[other].high_corner);
    }
    group = end;
  }
  std::vector<std::uint32_t> fans(corners);
  for (std::uint32_t c = 0; c < corners; ++c) fans[c] = sets.find(c);
  return fans;
}
