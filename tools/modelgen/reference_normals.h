// The plain vertex-normal walk: for one vertex, every face of its object in
// ascending order. Far too slow for the converter (vertices x faces), kept as
// the yardstick that the fast face lists must match bit for bit.
#pragma once

#include <cmath>  // std::sqrt
#include <cstdint>

#include "mesh/mesh_store.h"

// Normal of vertex `index` of object from the stored face normals; false when
// the sum has zero length (the normal is then (0, 0, 0)).
inline bool reference_vertex_normal(const MeshObject* object, std::int32_t index, Vector3* out) {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  for (const FaceBlock* block = object->face_blocks; block != nullptr; block = block->next) {
    for (int slot = 0; slot < block->used; ++slot) {
      const FaceIndices& f = block->indices[slot];
      if (f.a != index && f.b != index && f.c != index) continue;  // a face counts once
      const Vector3& n = block->normals[slot];
      sx = static_cast<float>(static_cast<double>(sx) + static_cast<double>(n.x));
      sy = static_cast<float>(static_cast<double>(sy) + static_cast<double>(n.y));
      sz = static_cast<float>(static_cast<double>(sz) + static_cast<double>(n.z));
    }
  }
  const double x = sx, y = sy, z = sz;
  const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
  if (length == 0.0f) {
    *out = Vector3{0.0f, 0.0f, 0.0f};
    return false;
  }
  const double r = 1.0 / static_cast<double>(length);
  *out = Vector3{static_cast<float>(x * r), static_cast<float>(y * r), static_cast<float>(z * r)};
  return true;
}
