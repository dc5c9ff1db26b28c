// The mesh store: block chains at their boundaries, 16-bit corner wrap,
// the texture-coordinate clamp, object order and totals, stores apart.
#include "mesh/mesh_store.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/test_files.h"

// The tests live in the unnamed namespace, where the fixture's name hides
// the store type's.
namespace {

// Fixture holding one store. Google Test builds a new fixture for each TEST_F, so every test
// starts from a freshly constructed store. The `::` prefix is needed because the fixture's own
// name hides the store type.
class MeshStore : public ::testing::Test {
 protected:
  ::MeshStore store;
};

// Walks a block chain through `next` from the given head and collects each block's `used` count in
// chain order. A null head gives an empty vector, which is how an object with no blocks compares.
template <class Block>
std::vector<int> used_counts(const Block* block) {
  std::vector<int> counts;
  for (; block != nullptr; block = block->next) counts.push_back(block->used);
  return counts;
}

// Turns loop indices into floats; integers up to 513 are exact as floats, so the readbacks can
// compare with plain equality.
float f(int i) { return static_cast<float>(i); }

// Each case adds n entries, and `used` is the expected fill of each block in order at 256 per
// block. For example, 513 = 256 + 256 + 1 gives three blocks.
TEST_F(MeshStore, ChainsAtBlockBoundaries) {
  struct Case {
    int n;
    std::vector<int> used;
  } cases[] = {
      {1, {1}}, {255, {255}}, {256, {256}}, {257, {256, 1}}, {513, {256, 256, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // The reset empties the object list, so nothing from the previous case carries over into the
    // new object.
    mesh_reset(&store);
    MeshObject* object = mesh_new_object(&store);
    ASSERT_NE(object, nullptr);
    // Vertices, faces and texture pairs are added in step to the current object, so all three
    // chains should have the same block fills.
    for (int i = 0; i < c.n; ++i) {
      ASSERT_EQ(mesh_add_vertex(&store, f(i), f(-i), f(i) + 0.5f), MESH_OK);
      // Corners i + 1 and i + 2 point past the last vertex; no range is checked at this stage.
      ASSERT_EQ(mesh_add_face(&store, i, i + 1, i + 2), MESH_OK);
      ASSERT_EQ(mesh_add_texcoord(&store, f(i), f(-i)), MESH_OK);
    }
    EXPECT_EQ(object->vertex_count, c.n);
    EXPECT_EQ(object->face_count, c.n);
    EXPECT_EQ(used_counts(object->vertex_blocks), c.used);
    EXPECT_EQ(used_counts(object->face_blocks), c.used);
    EXPECT_EQ(used_counts(object->texcoord_blocks), c.used);
    EXPECT_EQ(mesh_texcoord_count(object->texcoord_blocks), c.n);
    std::vector<VertexBlock*> blocks;
    // The chain's blocks are collected into the vector, one per block, so its size must equal the
    // number of expected fills.
    mesh_chain_blocks(object->vertex_blocks, blocks);
    EXPECT_EQ(blocks.size(), c.used.size());

    // Every index is read back through the getters, which find the block and slot from the index,
    // so entries on both sides of each boundary are checked.
    for (int i = 0; i < c.n; ++i) {
      float x, y, z, nx, ny, nz, u, v;
      std::uint32_t a, b, cc;
      mesh_get_vertex(object->vertex_blocks, i, &x, &y, &z);
      mesh_get_face(object->face_blocks, i, &a, &b, &cc, &nx, &ny, &nz);
      mesh_get_texcoord(object->texcoord_blocks, i, &u, &v);
      ASSERT_EQ(x, f(i)) << i;
      ASSERT_EQ(y, f(-i)) << i;
      ASSERT_EQ(z, f(i) + 0.5f) << i;
      ASSERT_EQ(a, static_cast<std::uint32_t>(i)) << i;
      ASSERT_EQ(b, static_cast<std::uint32_t>(i + 1)) << i;
      ASSERT_EQ(cc, static_cast<std::uint32_t>(i + 2)) << i;
      ASSERT_EQ(u, f(i)) << i;
      ASSERT_EQ(v, f(-i)) << i;
    }
    // entry k sits in slot k % 256 of block k / 256
    if (c.n >= 256) {
      // Slot 255 is the first block's last slot and must hold entry 255.
      EXPECT_EQ(object->vertex_blocks->positions[255].x, 255.0f);
    }
    // A second block exists to dereference only from 257 entries up.
    if (c.n >= 257) {
      EXPECT_EQ(object->vertex_blocks->next->positions[0].x, 256.0f);
      EXPECT_EQ(object->face_blocks->next->indices[0].a, 256);
      EXPECT_EQ(object->texcoord_blocks->next->coords[0].u, 256.0f);
    }
  }
}

// 257 entries leave index 256 alone in the second block, so setting 256 and 255 tests the setters
// on both sides of the boundary.
TEST_F(MeshStore, SettersReachTheSlotOfTheirIndex) {
  MeshObject* object = mesh_new_object(&store);
  for (int i = 0; i < 257; ++i) {
    mesh_add_vertex(&store, f(i), 0, 0);
    mesh_add_face(&store, i, i, i);
  }
  mesh_set_vertex(object->vertex_blocks, 256, 1, 2, 3);
  mesh_set_vertex_normal(object->vertex_blocks, 255, 4, 5, 6);
  mesh_set_face_normal(object->face_blocks, 256, 7, 8, 9);
  mesh_set_face_normal(object->face_blocks, 0, -1, -2, -3);

  const VertexBlock* second = object->vertex_blocks->next;
  EXPECT_EQ(second->positions[0].x, 1.0f);
  EXPECT_EQ(second->positions[0].z, 3.0f);
  EXPECT_EQ(object->vertex_blocks->positions[255].x, 255.0f);  // neighbour untouched
  EXPECT_EQ(object->vertex_blocks->normals[255].y, 5.0f);
  EXPECT_EQ(object->vertex_blocks->positions[255].y, 0.0f);  // position untouched

  // The face normals must read back, and the corners that `mesh_add_face` stored (all equal to the
  // index) must survive `mesh_set_face_normal`.
  struct Case {
    int index;
    float nx, ny, nz;
  } cases[] = {{256, 7, 8, 9}, {0, -1, -2, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    float nx, ny, nz;
    std::uint32_t a, b, cc;
    mesh_get_face(object->face_blocks, c.index, &a, &b, &cc, &nx, &ny, &nz);
    EXPECT_EQ(a, static_cast<std::uint32_t>(c.index));
    EXPECT_EQ(cc, static_cast<std::uint32_t>(c.index));
    EXPECT_EQ(nx, c.nx);
    EXPECT_EQ(ny, c.ny);
    EXPECT_EQ(nz, c.nz);
  }
}

// A corner keeps the low 16 bits of its two's-complement value. For example, 65536 + 7 keeps 7, -1
// becomes 65535, -65535 becomes 1, and INT32_MIN keeps 0.
TEST_F(MeshStore, CornersKeepTheirLowSixteenBits) {
  struct Case {
    std::int32_t value;
    std::uint32_t stored;
  } cases[] = {
      {0, 0},      {65535, 65535}, {65536, 0},  {65536 + 7, 7}, {131071, 65535},
      {-1, 65535}, {-65536, 0},    {-65535, 1}, {INT32_MIN, 0}, {INT32_MAX, 65535},
  };
  MeshObject* object = mesh_new_object(&store);
  // Corners a and c take the case value while b stays 1, which shows the wrap does not spill into
  // a neighbour. Face i is case i.
  for (const Case& c : cases) mesh_add_face(&store, c.value, 1, c.value);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].value);
    float nx, ny, nz;
    std::uint32_t a, b, c;
    mesh_get_face(object->face_blocks, i, &a, &b, &c, &nx, &ny, &nz);
    EXPECT_EQ(a, cases[i].stored);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, cases[i].stored);
  }
}

// Results are compared as bits so that -0 and the NaN outcomes are exact. Values past ±1000 and
// both infinities clamp to the matching bound. Either NaN comes out as the -1000 bits, while -0
// and the smallest subnormal pass unchanged.
TEST_F(MeshStore, TexCoordClamp) {
  // input bits -> stored bits; anything else is kept bit for bit
  struct Case {
    const char* name;
    std::uint32_t in, out;
  } cases[] = {
      {"1000", 0x447A0000, 0x447A0000},
      {"-1000", 0xC47A0000, 0xC47A0000},
      {"just below 1000", 0x4479FFFF, 0x4479FFFF},
      {"just above 1000", 0x447A0001, 0x447A0000},
      {"just below -1000", 0xC47A0001, 0xC47A0000},
      {"1e30", 0x7149F2CA, 0x447A0000},
      {"-1e30", 0xF149F2CA, 0xC47A0000},
      {"+inf", 0x7F800000, 0x447A0000},
      {"-inf", 0xFF800000, 0xC47A0000},
      {"NaN", 0x7FC00000, 0xC47A0000},
      {"negative NaN", 0xFFC00001, 0xC47A0000},
      {"-0", 0x80000000, 0x80000000},
      {"smallest subnormal", 0x00000001, 0x00000001},
  };
  MeshObject* object = mesh_new_object(&store);
  for (const Case& c : cases) {
    // Each value goes once into u and once into v, with the other component fixed. Entry 2i holds
    // it in u and entry 2i + 1 in v, so both components are checked separately.
    mesh_add_texcoord(&store, float_from_bits(c.in), 0.25f);
    mesh_add_texcoord(&store, 0.75f, float_from_bits(c.in));
  }
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(cases[i].name);
    float u, v;
    mesh_get_texcoord(object->texcoord_blocks, 2 * i, &u, &v);
    EXPECT_EQ(bits_of(u), cases[i].out);
    EXPECT_EQ(v, 0.25f);
    mesh_get_texcoord(object->texcoord_blocks, 2 * i + 1, &u, &v);
    EXPECT_EQ(u, 0.75f);
    EXPECT_EQ(bits_of(v), cases[i].out);
  }
  // Only texture pairs were added, and they count neither as vertices nor as faces.
  EXPECT_EQ(object->vertex_count, 0);
  EXPECT_EQ(object->face_count, 0);
}

// Reading past a chain's end, or from a null chain, must write zeros. The -5 starting values show
// that the getter really wrote them.
TEST_F(MeshStore, MissingTexCoordsReadAsZero) {
  MeshObject* bare = mesh_new_object(&store);
  mesh_add_vertex(&store, 1, 2, 3);
  MeshObject* mapped = mesh_new_object(&store);
  mesh_add_texcoord(&store, 0.5f, 0.25f);
  mesh_add_texcoord(&store, 0.125f, 1.0f);
  struct Case {
    const TexCoordBlock* chain;
    int index;
    float u, v;
  } cases[] = {
      {bare->texcoord_blocks, 0, 0, 0},     {bare->texcoord_blocks, 256, 0, 0},
      {bare->texcoord_blocks, 70000, 0, 0}, {mapped->texcoord_blocks, 1, 0.125f, 1.0f},
      {mapped->texcoord_blocks, 2, 0, 0},   {mapped->texcoord_blocks, 300, 0, 0},
  };
  // `bare` got a vertex but no texture pair, so its chain is null; indices 256 and 70000 still
  // read as zero.
  ASSERT_EQ(bare->texcoord_blocks, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    float u = -5, v = -5;
    mesh_get_texcoord(c.chain, c.index, &u, &v);
    EXPECT_EQ(bits_of(u), bits_of(c.u));
    EXPECT_EQ(bits_of(v), bits_of(c.v));
  }
}

// With no object yet, every add fails with `MESH_ERR_NO_OBJECT` and the totals stay zero.
TEST_F(MeshStore, NewObjectsGoFirstAndTakeLaterEntries) {
  EXPECT_EQ(mesh_add_vertex(&store, 1, 1, 1), MESH_ERR_NO_OBJECT);
  EXPECT_EQ(mesh_add_face(&store, 0, 0, 0), MESH_ERR_NO_OBJECT);
  EXPECT_EQ(mesh_add_texcoord(&store, 0, 0), MESH_ERR_NO_OBJECT);
  EXPECT_EQ(mesh_total_vertices(&store), 0);
  EXPECT_EQ(mesh_total_faces(&store), 0);

  // Each new object goes to the head of `object_list` and becomes current. Adds reach only the
  // current object, so `first` keeps null chains.
  MeshObject* first = mesh_new_object(&store);
  MeshObject* second = mesh_new_object(&store);
  mesh_add_vertex(&store, 1, 2, 3);
  EXPECT_EQ(store.object_list, second);
  EXPECT_EQ(store.current_object, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(second->vertex_count, 1);
  EXPECT_EQ(first->vertex_count, 0);
  EXPECT_EQ(first->face_count, 0);
  EXPECT_EQ(first->vertex_blocks, nullptr);
  EXPECT_EQ(first->face_blocks, nullptr);
  EXPECT_EQ(first->texcoord_blocks, nullptr);

  MeshObject* third = mesh_new_object(&store);
  for (int i = 0; i < 5; ++i) mesh_add_vertex(&store, 0, 0, 0);
  for (int i = 0; i < 3; ++i) mesh_add_face(&store, 0, 1, 2);
  EXPECT_EQ(store.object_list, third);
  EXPECT_EQ(third->next, second);
  // Totals sum over every listed object: 1 vertex in `second` plus 5 in `third` gives 6, and only
  // `third` has faces, giving 3.
  EXPECT_EQ(mesh_total_vertices(&store), 6);
  EXPECT_EQ(mesh_total_faces(&store), 3);

  mesh_reset(&store);
  EXPECT_EQ(store.object_list, nullptr);
  EXPECT_EQ(store.current_object, nullptr);
  EXPECT_EQ(mesh_total_vertices(&store), 0);
}

// Each face's corners are checked against the vertex count of the object that owns it, not the
// store's total of 8. Corner 3 fails in the 3-vertex object even though it is below 8, and the
// result is 1 only when every face passes.
TEST_F(MeshStore, FaceCornersCheckedAgainstTheirOwnObject) {
  struct Case {
    const char* name;
    int small_corner;  // a corner of the 3-vertex object read first
    int big_corner;    // a corner of the 5-vertex object read second
    int in_range;
  } cases[] = {
      {"last vertex of each", 2, 4, 1},
      {"one past the first object, inside the total", 3, 0, 0},
      {"one past the second object", 0, 5, 0},
      {"-1 wraps to 65535", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh_reset(&store);
    mesh_new_object(&store);
    for (int i = 0; i < 3; ++i) mesh_add_vertex(&store, 0, 0, 0);
    mesh_add_face(&store, 0, 1, c.small_corner);
    mesh_new_object(&store);
    for (int i = 0; i < 5; ++i) mesh_add_vertex(&store, 0, 0, 0);
    mesh_add_face(&store, c.big_corner, 1, 2);
    EXPECT_EQ(mesh_faces_in_range(&store), c.in_range);
  }
}

// Stores keep separate lists, so `other` cannot take a vertex before it has its own object. A move
// hands over both list pointers and leaves the source's pointers null.
TEST_F(MeshStore, StoresShareNothingAndMovesHandOverTheObjects) {
  ::MeshStore other;
  MeshObject* mine = mesh_new_object(&store);
  mesh_add_vertex(&store, 1, 2, 3);
  EXPECT_EQ(mesh_add_vertex(&other, 0, 0, 0), MESH_ERR_NO_OBJECT);
  EXPECT_EQ(mesh_total_vertices(&other), 0);

  ::MeshStore moved(std::move(store));
  EXPECT_EQ(moved.object_list, mine);
  EXPECT_EQ(moved.current_object, mine);
  EXPECT_EQ(store.object_list, nullptr);
  EXPECT_EQ(store.current_object, nullptr);

  mesh_new_object(&other);  // given back by the assignment
  other = std::move(moved);
  EXPECT_EQ(other.object_list, mine);
  // The object made in `other` before the assignment is not linked into the moved list.
  EXPECT_EQ(other.object_list->next, nullptr);
  EXPECT_EQ(mesh_total_vertices(&other), 1);
  EXPECT_EQ(moved.object_list, nullptr);
}

}  // namespace
