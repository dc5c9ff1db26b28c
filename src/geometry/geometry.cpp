// Normals and centering. Each value that the algorithm keeps is rounded to
// single precision where it is kept; everything between is done in double.
#include "geometry/geometry.h"

#include <cmath>  // std::sqrt
#include <cstdint>
#include <memory>  // std::unique_ptr
#include <vector>

#include "mesh/real_convert.h"

// Rounds a double to the single it is kept as.
static float keep(double value) { return to_single(value); }

// Normalises (x, y, z) by multiplying with the reciprocal of its length kept
// as a single; false for a zero length.
static bool normalise(float x, float y, float z, Vector3* out) {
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

Vector3 geometry_face_normal(const Vector3& a, const Vector3& b, const Vector3& c, bool* ok) {
  const double e1x = double{b.x} - a.x, e1y = double{b.y} - a.y, e1z = double{b.z} - a.z;
  const double e2x = double{c.x} - a.x, e2y = double{c.y} - a.y, e2z = double{c.z} - a.z;
  const float nx = keep(e1y * e2z - e1z * e2y);
  const float ny = keep(e1z * e2x - e1x * e2z);
  const float nz = keep(e1x * e2y - e1y * e2x);
  Vector3 n;
  *ok = normalise(nx, ny, nz, &n);
  return n;
}

int compute_face_normals(MeshObject* object) {
  std::vector<VertexBlock*> vertices;
  mesh_chain_blocks(object->vertex_blocks, vertices);
  const std::int32_t vertex_count = object->vertex_count;
  int failed = 0;
  for (FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
    for (int slot = 0; slot < block->used; ++slot) {
      const FaceIndices& f = block->indices[slot];
      Vector3 n{0.0f, 0.0f, 0.0f};
      bool ok = false;
      if (f.a < vertex_count && f.b < vertex_count && f.c < vertex_count) {
        const Vector3& pa = vertices[f.a / BLOCK_CAPACITY]->positions[f.a % BLOCK_CAPACITY];
        const Vector3& pb = vertices[f.b / BLOCK_CAPACITY]->positions[f.b % BLOCK_CAPACITY];
        const Vector3& pc = vertices[f.c / BLOCK_CAPACITY]->positions[f.c % BLOCK_CAPACITY];
        n = geometry_face_normal(pa, pb, pc, &ok);
      }
      if (!ok) failed = 1;
      block->normals[slot] = n;
    }
  }
  return failed;
}

// For each vertex, the normals of the faces that use it in ascending face
// order, each face once: normals[start[v] .. start[v + 1]) once filled.
struct VertexFaces {
  std::vector<std::int32_t> start;
  std::unique_ptr<const Vector3*[]> normals;  // every slot is filled before use
};

static void collect_vertex_faces(const MeshObject* object, VertexFaces* table) {
  const std::int32_t vertex_count = object->vertex_count;
  std::vector<std::int32_t>& start = table->start;
  start.assign(static_cast<std::size_t>(vertex_count) + 2, 0);
  // first pass counts into start[v + 2], second fills through start[v + 1],
  // which leaves start[v + 1] at the end of row v; a repeated corner counts once
  for (int pass = 0; pass < 2; ++pass) {
    for (const FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        const FaceIndices& f = block->indices[slot];
        const std::int32_t corners[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; ++k) {
          const std::int32_t v = corners[k];
          if (v >= vertex_count || (k > 0 && v == corners[0]) || (k > 1 && v == corners[1])) {
            continue;
          }
          if (pass == 0) {
            start[v + 2]++;
          } else {
            table->normals[start[v + 1]++] = &block->normals[slot];
          }
        }
      }
    }
    if (pass == 0) {
      for (std::int32_t v = 2; v <= vertex_count + 1; ++v) start[v] += start[v - 1];
      table->normals.reset(new const Vector3*[start[vertex_count + 1]]);
    }
  }
}

int compute_vertex_normals(MeshObject* object) {
  VertexFaces table;
  collect_vertex_faces(object, &table);
  int failed = 0;
  std::int32_t v = 0;
  for (VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
    for (int slot = 0; slot < block->used; ++slot, ++v) {
      // Each partial sum is the double sum rounded to single. Double carries
      // more than twice the bits of single plus two, so that double rounding
      // equals one single rounding: single addition gives the same bits.
      float sx = 0.0f, sy = 0.0f, sz = 0.0f;
      for (std::int32_t k = table.start[v]; k < table.start[v + 1]; ++k) {
        const Vector3& n = *table.normals[k];
        sx += n.x;
        sy += n.y;
        sz += n.z;
      }
      if (!normalise(sx, sy, sz, &block->normals[slot])) failed = 1;
    }
  }
  return failed;
}

int compute_all_normals(MeshStore* store) {
  int failed = 0;
  for (MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    if (compute_face_normals(object)) failed = 1;
    if (compute_vertex_normals(object)) failed = 1;
  }
  return failed;
}

void center_model(MeshStore* store, int center) {
  if (!center) return;
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  std::int32_t count = 0;
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        const Vector3& p = block->positions[slot];
        // single arithmetic rounds as double-then-single would (see above)
        sx += p.x;
        sy += p.y;
        sz += p.z;
        ++count;
      }
    }
  }
  if (count == 0) return;
  const double r = 1.0 / static_cast<double>(count);
  const float mx = keep(sx * r), my = keep(sy * r), mz = keep(sz * r);
  for (MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    for (VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        Vector3& p = block->positions[slot];
        p = Vector3{p.x - mx, p.y - my, p.z - mz};
      }
    }
  }
}
