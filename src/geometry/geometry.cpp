// Normals and centering. Each value that the algorithm keeps is rounded to
// single precision where it is kept; everything between is done in double.
#include "geometry/geometry.h"

#include <cmath>  // std::sqrt
#include <cstdint>
#include <vector>

#include "mesh/plain_model.h"
#include "mesh/real_convert.h"

// Rounds a double to the single it is kept as.
static inline float keep(double value) { return to_single(value); }

// Normalises (x, y, z) by multiplying with the reciprocal of its length kept
// as a single; false for a zero length.
static inline bool normalise(float x, float y, float z, Vector3* out) {
  const double dx = x, dy = y, dz = z;
  const float length = keep(std::sqrt(dx * dx + dy * dy + dz * dz));
  if (length == 0.0f) {
    *out = Vector3{0.0f, 0.0f, 0.0f};
    return false;
  }
  const double r = 1.0 / static_cast<double>(length);
  *out = Vector3{keep(dx * r), keep(dy * r), keep(dz * r)};
  return true;
}

static inline bool face_normal(const Vector3& a, const Vector3& b, const Vector3& c, Vector3* out) {
  const double e1x = double{b.x} - a.x, e1y = double{b.y} - a.y, e1z = double{b.z} - a.z;
  const double e2x = double{c.x} - a.x, e2y = double{c.y} - a.y, e2z = double{c.z} - a.z;
  const float nx = keep(e1y * e2z - e1z * e2y);
  const float ny = keep(e1z * e2x - e1x * e2z);
  const float nz = keep(e1x * e2y - e1y * e2x);
  return normalise(nx, ny, nz, out);
}

Vector3 geometry_face_normal(const Vector3& a, const Vector3& b, const Vector3& c, bool* ok) {
  Vector3 n;
  *ok = face_normal(a, b, c, &n);
  return n;
}

int compute_face_normals(MeshObject* object) {
  std::vector<VertexBlock*> vertices;
  mesh_chain_blocks(object->vertex_blocks, vertices);
  VertexBlock* const* const table = vertices.data();
  const std::uint32_t vertex_count = static_cast<std::uint32_t>(object->vertex_count);
  bool failed = false;
  for (FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
    const int used = block->used;
    for (int slot = 0; slot < used; ++slot) {
      const FaceIndices f = block->indices[slot];
      if (f.a < vertex_count && f.b < vertex_count && f.c < vertex_count) {
        const Vector3& pa = table[f.a / BLOCK_CAPACITY]->positions[f.a % BLOCK_CAPACITY];
        const Vector3& pb = table[f.b / BLOCK_CAPACITY]->positions[f.b % BLOCK_CAPACITY];
        const Vector3& pc = table[f.c / BLOCK_CAPACITY]->positions[f.c % BLOCK_CAPACITY];
        if (!face_normal(pa, pb, pc, &block->normals[slot])) failed = true;
      } else {
        block->normals[slot] = Vector3{0.0f, 0.0f, 0.0f};
        failed = true;
      }
    }
  }
  return failed ? 1 : 0;
}

int compute_vertex_normals(MeshObject* object) {
  std::vector<VertexBlock*> vertices;
  mesh_chain_blocks(object->vertex_blocks, vertices);
  VertexBlock* const* const table = vertices.data();
  const std::uint32_t vertex_count = static_cast<std::uint32_t>(object->vertex_count);
  // The sums grow in place of the normals, face by face, so every vertex
  // adds its faces in ascending order. Each partial sum is the double sum
  // rounded to single. Double carries more than twice the bits of single
  // plus two, so that double rounding equals one single rounding: single
  // addition gives the same bits.
  for (VertexBlock* block : vertices) {
    for (int slot = 0; slot < block->used; ++slot) block->normals[slot] = Vector3{0.0f, 0.0f, 0.0f};
  }
  for (const FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
    const int used = block->used;
    for (int slot = 0; slot < used; ++slot) {
      const FaceIndices f = block->indices[slot];
      const Vector3 n = block->normals[slot];
      // a corner repeated within a face counts once
      const std::uint32_t corners[3] = {f.a, f.b, f.c};
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = corners[k];
        if (v >= vertex_count || (k > 0 && v == corners[0]) || (k > 1 && v == corners[1])) continue;
        Vector3& sum = table[v / BLOCK_CAPACITY]->normals[v % BLOCK_CAPACITY];
        sum.x += n.x;
        sum.y += n.y;
        sum.z += n.z;
      }
    }
  }
  bool failed = false;
  for (VertexBlock* block : vertices) {
    for (int slot = 0; slot < block->used; ++slot) {
      Vector3& n = block->normals[slot];
      if (!normalise(n.x, n.y, n.z, &n)) failed = true;
    }
  }
  return failed ? 1 : 0;
}

int compute_all_normals(MeshStore* store) {
  int failed = 0;
  for (MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    if (compute_face_normals(object)) failed = 1;
    if (compute_vertex_normals(object)) failed = 1;
  }
  return failed;
}

// The mean as qzm's centering computes it: single sums in the order given,
// each divided by the count in double and kept as a single.
namespace {
struct MeanSum {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  std::int64_t count = 0;
  void add(const Vector3& p) {
    // single arithmetic rounds as double-then-single would (see above)
    sx += p.x;
    sy += p.y;
    sz += p.z;
    ++count;
  }
  bool mean(Vector3* out) const {
    if (count == 0) return false;
    const double r = 1.0 / static_cast<double>(static_cast<std::int32_t>(count));
    *out = Vector3{keep(sx * r), keep(sy * r), keep(sz * r)};
    return true;
  }
};
}  // namespace

bool model_mean(const MeshStore& store, Vector3* mean) {
  MeanSum sum;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) sum.add(block->positions[slot]);
    }
  }
  return sum.mean(mean);
}

bool plain_model_mean(const PlainModel& model, Vector3* mean) {
  MeanSum sum;
  for (const PlainObject& object : model.objects) {
    for (const Vector3& p : object.positions) sum.add(p);
  }
  return sum.mean(mean);
}

void translate_model(MeshStore* store, const Vector3& by) {
  for (MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    for (VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        Vector3& p = block->positions[slot];
        p = Vector3{p.x - by.x, p.y - by.y, p.z - by.z};
      }
    }
  }
}

void center_model(MeshStore* store, int center) {
  Vector3 mean;
  if (center && model_mean(*store, &mean)) translate_model(store, mean);
}
