// Face and vertex normals on stores filled by hand. Expected bits were worked
// out apart from this code (double arithmetic, rounded to single wherever a
// value is kept).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "reference_normals.h"  // from tools/modelgen, shared with the benchmark
#include "store_fill.h"
#include "support/console_text.h"
#include "support/test_files.h"

namespace {

// What compute_all_normals prints (nothing: qzm's driver prints the progress).
std::string captured_output(MeshStore* store, int* result) {
  testing::internal::CaptureStdout();
  *result = compute_all_normals(store);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// objects (in reading order) converted into store as qzm converts a model.
ConvertResult converted(MeshStore* store, const std::vector<TestObject>& objects) {
  PlainModel model;
  for (auto object = objects.rbegin(); object != objects.rend(); ++object) {  // list order
    PlainObject plain;
    plain.positions = object->vertices;
    for (const auto& f : object->faces) plain.corners.insert(plain.corners.end(), f.begin(), f.end());
    model.objects.push_back(plain);
  }
  ConvertRequest request;
  request.model = &model;
  ConvertSink sink;
  sink.store = store;
  ConvertResult result;
  EXPECT_EQ(convert_run(request, sink, &result), CONVERT_OK);
  return result;
}

// The progress lines qzm's driver prints from a conversion's object counts.
std::string progress_lines(const ConvertResult& result) {
  std::string text;
  int number = 0;
  for (const ObjectCounts& object : result.objects) {
    text += console::normals(number++, object.faces, object.vertices);
  }
  return text;
}

constexpr std::uint32_t ONE = 0x3F800000;         // 1.0f
constexpr std::uint32_t MINUS_ONE = 0xBF800000;   // -1.0f
constexpr std::uint32_t HALF_ROOT2 = 0x3F3504F3;  // 0.70710677f

class Normals : public testing::Test {
 protected:
  MeshStore store;
};

TEST_F(Normals, FaceNormalCases) {
  struct Case {
    const char* name;
    std::vector<Vector3> vertices;
    std::array<int, 3> corners;
    Bits3 expected;
    int result;
  };
  const std::vector<Vector3> unit = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Vector3> eight = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                      {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  const Case cases[] = {
      {"corners a b c", unit, {0, 1, 2}, {0, 0, ONE}, 0},
      {"corners a c b", unit, {0, 2, 1}, {0, 0, MINUS_ONE}, 0},
      {"x axis", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2}, {ONE, 0, 0}, 0},
      {"y axis from uneven edges",
       {{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 1.9f}, {5.3f, 0.2f, 0.3f}},
       {0, 1, 2},
       {0, ONE, 0},
       0},
      // length 4 is exact and 4 * (1/4) is 1
      {"2-0-0 triangle", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2}, {0, 0, ONE}, 0},
      {"three equal corners", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {0, 1, 2}, {0, 0, 0}, 1},
      {"collinear corners", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 1, 2}, {0, 0, 0}, 1},
      {"index list 5 5 7", eight, {5, 5, 7}, {0, 0, 0}, 1},
      // the cross product 1e-60 rounds to zero as a single
      {"length zero in single precision", {{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}}, {0, 1, 2}, {0, 0, 0}, 1},
      // written 158, 46, -195; skipping the roundings moves y off 0x3E3A3306
      {"uneven triangle",
       {{60.1428566f, -44.2857132f, 132.285721f},
        {-212.666672f, -313.666656f, -153.333328f},
        {-88.4545441f, 69.3636398f, 38.727272f}},
       {0, 1, 2},
       {0x3F1EA796, 0x3E3A3306, 0xBF43714F},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(fill_store(&store, {{c.vertices, {c.corners}}}));
    EXPECT_EQ(compute_face_normals(store.object_list), c.result);
    EXPECT_EQ(bits3(face_normal(store.object_list, 0)), c.expected);
  }
}

TEST_F(Normals, PinnedCornersAreTheNearestSingles) {
  // guards the case above against a literal that does not round as meant
  EXPECT_EQ(bits_of(60.1428566f), 0x42709249u);
  EXPECT_EQ(bits_of(-313.666656f), 0xC39CD555u);
  EXPECT_EQ(bits_of(38.727272f), 0x421AE8BAu);
}

TEST_F(Normals, VertexNormalCases) {
  struct Case {
    const char* name;
    TestObject object;
    std::vector<Bits3> expected;  // per vertex
    int result;                   // of compute_all_normals
  };
  const Case cases[] = {
      // face 0 has normal (0, 0, 1), face 1 (1, 0, 0); vertices 0 and 1 are on both
      {"shared edge",
       {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}}},
       {{HALF_ROOT2, 0, HALF_ROOT2}, {HALF_ROOT2, 0, HALF_ROOT2}, {0, 0, ONE}, {ONE, 0, 0}},
       0},
      {"unused vertex",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}},
       {{0, 0, ONE}, {0, 0, ONE}, {0, 0, ONE}, {0, 0, 0}},
       1},
      {"opposite faces cancel",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       1},
      // vertex 1 only meets the face 1 1 2 and gets nothing from it
      {"vertex only on a degenerate face",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 3}, {1, 1, 2}}},
       {{ONE, 0, 0}, {0, 0, 0}, {ONE, 0, 0}, {ONE, 0, 0}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(fill_store(&store, {c.object}));
    EXPECT_EQ(compute_all_normals(&store), c.result);
    for (std::size_t v = 0; v < c.expected.size(); ++v) {
      SCOPED_TRACE("vertex " + std::to_string(v));
      EXPECT_EQ(bits3(vertex_normal(store.object_list, static_cast<int>(v))), c.expected[v]);
    }
  }
}

TEST_F(Normals, ProgressLinesNumberObjectsNewestFirst) {
  const std::vector<TestObject> objects = {
      {},                                                // neither vertices nor faces
      {{{1, 2, 3}, {4, 5, 6}}, {}},                      // vertices without faces
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},  // read last: object 0
  };
  ASSERT_NO_FATAL_FAILURE(fill_store(&store, objects));
  int result = -1;
  EXPECT_EQ(captured_output(&store, &result), "");
  EXPECT_EQ(result, 1);  // the faceless object's vertices

  const ConvertResult run = converted(&store, objects);
  EXPECT_EQ(progress_lines(run), console::normals(0, 1, 3) + console::normals(1, 0, 2) + console::normals(2, 0, 0));
  EXPECT_EQ(run.warnings, CONVERT_WARNED_NORMALS);
  const MeshObject* faceless = store.object_list->next;
  EXPECT_EQ(bits3(vertex_normal(faceless, 0)), (Bits3{0, 0, 0}));
  EXPECT_EQ(bits3(vertex_normal(faceless, 1)), (Bits3{0, 0, 0}));
  EXPECT_EQ(bits3(vertex_normal(store.object_list, 2)), (Bits3{0, 0, ONE}));
}

TEST_F(Normals, EmptyStoreAndEmptyObjectAreNoFailure) {
  int result = -1;
  EXPECT_EQ(captured_output(&store, &result), "");
  EXPECT_EQ(result, 0);
  const ConvertResult empty = converted(&store, {});
  EXPECT_EQ(progress_lines(empty), "");
  EXPECT_EQ(empty.warnings, 0u);

  ASSERT_NO_FATAL_FAILURE(fill_store(&store, {{}}));
  EXPECT_EQ(captured_output(&store, &result), "");
  EXPECT_EQ(result, 0);
  const ConvertResult one = converted(&store, {{}});
  EXPECT_EQ(progress_lines(one), console::normals(0, 0, 0));
  EXPECT_EQ(one.warnings, 0u);
  EXPECT_EQ(store.object_list->vertex_blocks, nullptr);
  EXPECT_EQ(store.object_list->face_blocks, nullptr);
}

TEST_F(Normals, InfinitePositionIsNormalisedNotFailed) {
  const float inf = std::numeric_limits<float>::infinity();
  ASSERT_NO_FATAL_FAILURE(fill_store(&store, {{{{inf, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}}}));
  EXPECT_EQ(compute_all_normals(&store), 0);
  // infinity times zero along the way: nothing of it is the zero marker
  const Vector3 n = face_normal(store.object_list, 0);
  EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
  const Vector3 v = vertex_normal(store.object_list, 1);
  EXPECT_TRUE(std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z));
}

// Random objects with the awkward parts mixed in: coincident positions, faces
// naming a vertex twice or thrice, unused vertices, face pairs whose normals
// cancel, and more than 256 vertices and faces.
TestObject random_object(std::mt19937& rng, int vertex_count, int face_count, int pool) {
  TestObject object;
  auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  for (int v = 0; v < vertex_count; ++v) {
    Vector3 p{};
    for (float* c : {&p.x, &p.y, &p.z}) {
      // a coarse grid makes coincident and collinear corners common
      *c = below(2) ? static_cast<float>(below(5) - 2) : static_cast<float>(below(20001) - 10000) / 37.0f;
    }
    object.vertices.push_back(p);
  }
  // vertices from pool on are used only by cancelling pairs, or by nothing
  int lone = pool;
  while (static_cast<int>(object.faces.size()) < face_count) {
    const int a = below(pool), b = below(pool), c = below(pool);
    switch (below(12)) {
      case 0:
        object.faces.push_back({a, a, b});
        break;
      case 1:
        object.faces.push_back({b, a, a});
        break;
      case 2:
        object.faces.push_back({a, a, a});
        break;
      case 3:
        object.faces.push_back({a, b, c});
        object.faces.push_back({a, c, b});
        break;
      case 4:
        if (lone + 3 <= vertex_count - 8) {
          object.faces.push_back({lone, lone + 1, lone + 2});
          object.faces.push_back({lone, lone + 2, lone + 1});
          lone += 3;
        }
        break;
      default:
        object.faces.push_back({a, b, c});
    }
  }
  object.faces.resize(static_cast<std::size_t>(face_count));
  return object;
}

TEST_F(Normals, VertexNormalsMatchThePlainWalkOnRandomMeshes) {
  int zero_normals = 0, unit_normals = 0;
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    // many faces per vertex make the order of the sums matter
    ASSERT_NO_FATAL_FAILURE(fill_store(&store, {random_object(rng, 40, 700, 30),
                                                random_object(rng, 700, 900, 600),
                                                {{{1, 1, 1}, {2, 2, 2}}, {}},
                                                random_object(rng, 300, 257, 250)}));
    const int result = compute_all_normals(&store);
    int expected_result = 0;
    int number = 0;
    for (const MeshObject* object = store.object_list; object != nullptr; object = object->next, ++number) {
      for (int f = 0; f < object->face_count; ++f) {
        if (bits3(face_normal(object, f)) == Bits3{0, 0, 0}) expected_result = 1;
      }
      for (int v = 0; v < object->vertex_count; ++v) {
        Vector3 expected{};
        if (reference_vertex_normal(object, v, &expected)) {
          ++unit_normals;
        } else {
          ++zero_normals;
          expected_result = 1;
        }
        ASSERT_EQ(bits3(vertex_normal(object, v)), bits3(expected)) << "object " << number << " vertex " << v;
      }
    }
    EXPECT_EQ(result, expected_result);
  }
  // the meshes did reach both paths
  EXPECT_GT(zero_normals, 100);
  EXPECT_GT(unit_normals, 1000);
}

}  // namespace
