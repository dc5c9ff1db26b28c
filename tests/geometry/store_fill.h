// Filling the mesh store by hand and reading back normals, for the geometry tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"
#include "support/test_files.h"

using Bits3 = std::array<std::uint32_t, 3>;

struct TestObject {
  std::vector<Vector3> vertices;
  std::vector<std::array<int, 3>> faces;
};

// Empties store and creates the objects in the order given, so the last one
// heads its object list. Call through ASSERT_NO_FATAL_FAILURE.
inline void fill_store(MeshStore* store, const std::vector<TestObject>& objects) {
  mesh_reset(store);
  for (const TestObject& object : objects) {
    ASSERT_NE(mesh_new_object(store), nullptr);
    for (const Vector3& v : object.vertices) ASSERT_EQ(mesh_add_vertex(store, v.x, v.y, v.z), MESH_OK);
    for (const auto& f : object.faces) ASSERT_EQ(mesh_add_face(store, f[0], f[1], f[2]), MESH_OK);
  }
}

inline Bits3 bits3(const Vector3& v) { return {bits_of(v.x), bits_of(v.y), bits_of(v.z)}; }

inline Vector3 face_normal(const MeshObject* object, int index) {
  std::uint32_t a = 0, b = 0, c = 0;
  Vector3 n{};
  mesh_get_face(object->face_blocks, index, &a, &b, &c, &n.x, &n.y, &n.z);
  return n;
}

inline Vector3 vertex_normal(const MeshObject* object, int index) {
  const VertexBlock* block = object->vertex_blocks;
  for (int k = 0; k < index / BLOCK_CAPACITY; ++k) block = block->next;
  return block->normals[index % BLOCK_CAPACITY];
}

inline Vector3 vertex_position(const MeshObject* object, int index) {
  Vector3 p{};
  mesh_get_vertex(object->vertex_blocks, index, &p.x, &p.y, &p.z);
  return p;
}
