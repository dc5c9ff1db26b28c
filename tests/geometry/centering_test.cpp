// Centering: one mean over every vertex of every object, taken in single
// precision, and the normals left as they were computed before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "store_fill.h"

namespace {

class Centering : public testing::Test {
 protected:
  MeshStore store;
};

// Every position, objects in list order (newest first).
std::vector<Bits3> all_positions(const MeshStore& store) {
  std::vector<Bits3> out;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (int v = 0; v < object->vertex_count; ++v) out.push_back(bits3(vertex_position(object, v)));
  }
  return out;
}

std::vector<Bits3> all_normals(const MeshStore& store) {
  std::vector<Bits3> out;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (int f = 0; f < object->face_count; ++f) out.push_back(bits3(face_normal(object, f)));
    for (int v = 0; v < object->vertex_count; ++v) out.push_back(bits3(vertex_normal(object, v)));
  }
  return out;
}

std::vector<Bits3> bits_list(const std::vector<Vector3>& positions) {
  std::vector<Bits3> out;
  for (const Vector3& p : positions) out.push_back(bits3(p));
  return out;
}

TEST_F(Centering, MeanOfAllVerticesMovesToTheOrigin) {
  struct Case {
    const char* name;
    std::vector<TestObject> objects;  // in reading order
    std::vector<Vector3> expected;    // in list order
  };
  const Case cases[] = {
      {"single vertex", {{{{3, 4, 5}}, {}}}, {{0, 0, 0}}},
      {"objects share one mean",
       {{{{0, 0, 0}, {2, 0, 0}}, {}}, {{{10, 0, 0}}, {}}},
       {{6, 0, 0}, {-4, 0, 0}, {-2, 0, 0}}},
      // the single sum stays at 2^24 when 1 is added; a double sum would
      // give the mean 5592406 instead of 5592405.5
      {"sums kept in single precision",
       {{{{16777216.0f, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {}}},
       {{11184810.0f, 0, 0}, {-5592404.5f, 0, 0}, {-5592404.5f, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(fill_store(&store, c.objects));
    center_model(&store, 1);
    EXPECT_EQ(all_positions(store), bits_list(c.expected));
  }
}

TEST_F(Centering, LeavesNormalsAndOffLeavesEverything) {
  // off the origin, so that centering moves every position
  ASSERT_NO_FATAL_FAILURE(fill_store(
      &store, {
                  {{{10.3f, 0, 0}, {11.7f, 0.1f, 0}, {10.3f, 1.9f, 0.4f}, {12, 3, 5}}, {{0, 1, 2}, {1, 3, 2}}},
                  {{{-7, -2.2f, 9}, {-6, -1, 8.5f}, {-6.5f, 0, 10}}, {{0, 1, 2}}},
              }));
  compute_all_normals(&store);
  const std::vector<Bits3> positions = all_positions(store);
  const std::vector<Bits3> normals = all_normals(store);

  center_model(&store, 0);
  EXPECT_EQ(all_positions(store), positions);

  center_model(&store, 1);
  const std::vector<Bits3> moved = all_positions(store);
  for (std::size_t k = 0; k < moved.size(); ++k) {
    EXPECT_NE(moved[k], positions[k]) << "vertex " << k;
  }
  EXPECT_EQ(all_normals(store), normals);
}

}  // namespace
