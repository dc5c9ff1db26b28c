// Counts in a file buy neither memory nor time that the file itself does not
// pay for: an ASC count only drives how many lines are sought, and appending
// many point arrays to one object does not walk its chain each time.
#include <gtest/gtest.h>

#include <string>

#include "app/driver.h"
#include "mesh/mesh_store.h"
#include "model_builder.h"
#include "readers/read_3ds.h"
#include "readers/read_asc.h"
#include "support/test_files.h"

namespace {

constexpr const char* VERTICES = "Vertex 0: X:0 Y:0 Z:0\nVertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\n";

TEST(HostileAsc, HugeCountsEndAtTheEndOfTheFile) {
  struct Case {
    const char* name;
    const char* vertices;
    const char* faces;
    int vertex_lines;  // 3 or 0
    int face_lines;    // "Face j:" lines present, from 0
    ReadStatus status;
    int stored_vertices;
    int stored_faces;
  };
  const Case cases[] = {
      {"2e9 faces, none given", "3", "2000000000", 3, 0, READ_ERR_READ, 3, 0},
      {"2e9 faces, 100000 given", "3", "2000000000", 3, 100000, READ_ERR_READ, 3, 100000},
      {"2e9 vertices, none given", "2000000000", "1", 0, 0, READ_ERR_READ, 0, 0},
      // 1e10 is beyond 32 bits and converts to INT32_MIN: no line is sought
      {"1e10 faces", "3", "1e10", 3, 0, READ_OK, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = std::string("Tri-mesh, Vertices: ") + c.vertices + " Faces: " + c.faces + "\n";
    if (c.vertex_lines == 3) text += VERTICES;
    for (int j = 0; j < c.face_lines; ++j) text += "Face " + std::to_string(j) + ": A:0 B:1 C:2\n";
    // plenty of lines that hold nothing sought
    for (int k = 0; k < 100000; ++k) text += "Smoothing:  1\n";
    ScratchDir dir;
    dir.write("BIG.ASC", text);
    MeshStore store;
    int has_texture_coords = 0;
    EXPECT_EQ(read_asc_file(dir.file("BIG.ASC").c_str(), &store, &has_texture_coords), c.status);
    ASSERT_NE(store.object_list, nullptr);
    EXPECT_EQ(store.object_list->next, nullptr);
    EXPECT_EQ(store.object_list->vertex_count, c.stored_vertices);
    EXPECT_EQ(store.object_list->face_count, c.stored_faces);
  }
}

std::vector<unsigned char> chunk(std::uint16_t id, const std::vector<unsigned char>& payload) {
  std::vector<unsigned char> out;
  append_chunk(out, id, payload);
  return out;
}

TEST(Hostile3ds, ManyPointArraysAppendInFileOrder) {
  // 50000 point arrays of 8 points in one triangle mesh: 400000 vertices
  constexpr int ARRAYS = 50000;
  constexpr int POINTS = 8;
  std::vector<unsigned char> mesh;
  for (int i = 0; i < ARRAYS; ++i) {
    std::vector<unsigned char> points;
    put_u16le(points, POINTS);
    for (int k = 0; k < POINTS; ++k) {
      put_f32le(points, static_cast<float>(i * POINTS + k));
      put_f32le(points, 1.0f);
      put_f32le(points, 2.0f);
    }
    append_chunk(mesh, CHUNK_POINT_ARRAY, points);
  }
  ScratchDir dir;
  dir.write("MANY.3DS", chunk(CHUNK_MAIN, chunk(CHUNK_TRIANGLE_MESH, mesh)));
  MeshStore store;
  int has_texture_coords = 1;
  ASSERT_EQ(read_3ds_file(dir.file("MANY.3DS").c_str(), &store, &has_texture_coords), READ_OK);
  EXPECT_EQ(has_texture_coords, 0);
  ASSERT_NE(store.object_list, nullptr);
  EXPECT_EQ(store.object_list->next, nullptr);
  EXPECT_EQ(store.object_list->vertex_count, ARRAYS * POINTS);
  // the chain holds every point once, in file order, in full blocks
  std::int32_t k = 0;
  bool in_order = true;
  for (const VertexBlock* block = store.object_list->vertex_blocks; block; block = block->next) {
    if (block->next != nullptr && block->used != BLOCK_CAPACITY) in_order = false;
    for (int slot = 0; slot < block->used; ++slot, ++k) {
      if (block->positions[slot].x != static_cast<float>(k)) in_order = false;
    }
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(k, ARRAYS * POINTS);
  EXPECT_EQ(check_model_limits(&store), 0);
}

}  // namespace
