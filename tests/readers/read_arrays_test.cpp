// A program's arrays as one object: vertices by first use, placed in 3D
// Studio's axes and meters.
#include "readers/read_arrays.h"

#include <gtest/gtest.h>

#include "convert/convert.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::vector<std::uint32_t> bits_of(const std::vector<Vector3>& positions) {
  std::vector<std::uint32_t> bits;
  for (const Vector3& p : positions) {
    for (const float x : {p.x, p.y, p.z}) bits.push_back(std::bit_cast<std::uint32_t>(x));
  }
  return bits;
}

}  // namespace

TEST(ReadArrays, CornersNameVerticesInTheOrderFirstUsed) {
  // vertex 4 is named by no face; the second face's corner at vertex 1
  // has another texture pair (a seam)
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 9, 9, 9};
  const std::vector<std::uint32_t> triangles = {2, 0, 1, 2, 1, 3};
  const std::vector<float> texcoords = {1, 1, 0, 0, 1, 0, 1, 1, 0.5f, 0, 0, 1};
  ArrayMesh mesh;
  mesh.vertex_count = 5;
  mesh.face_count = 2;
  mesh.positions = positions.data();
  mesh.triangles = triangles.data();
  mesh.texcoords = texcoords.data();
  PlainModel model;
  ASSERT_EQ(read_arrays(mesh, &model), READ_OK);
  ASSERT_EQ(model.objects.size(), 1u);
  const PlainObject& object = model.objects[0];
  EXPECT_EQ(object.corners, (std::vector<std::uint32_t>{0, 1, 2, 0, 3, 4}));
  EXPECT_EQ(bits_of(object.positions), bits_of({{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  ASSERT_EQ(object.texcoords.size(), 5u);
  EXPECT_EQ(object.texcoords[3].u, 0.5f);
  EXPECT_EQ(model.has_texture_coords, 1);

  const std::vector<std::uint32_t> missing = {2, 0, 1, 2, 1, 5};
  mesh.triangles = missing.data();
  EXPECT_EQ(read_arrays(mesh, &model), READ_ERR_READ);
}

TEST(ReadArrays, PositionsTurnToZUpInMeters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    char up;
    double meters_per_unit;
    Vector3 in, out;
    Forward forward = Forward::neg_y;
  } cases[] = {
      {'z', 1.0, {-0.0f, nan, 3}, {-0.0f, nan, 3}},  // as it is, bit for bit
      {'z', 0.01, {100, -250, 1}, {1, -2.5f, 0.01f}},
      {'y', 1.0, {1, 2, 3}, {1, -3, 2}},
      {'y', 2.0, {1, 2, -0.0f}, {2, 0, 4}},
      // in double, rounded once: steps in single would give 0.38099998
      {'y', 0.0254, {15, 0, 0}, {0.38100001215934753f, 0, 0}},
      // the front turned to -Y about Z, after the up axis
      {'z', 1.0, {1, 2, 3}, {2, -1, 3}, Forward::pos_x},
      {'z', 1.0, {1, 2, 3}, {-2, 1, 3}, Forward::neg_x},
      {'y', 1.0, {1, 2, 3}, {-1, 3, 2}, Forward::pos_y},
      {'y', 0.01, {100, 200, 300}, {-3, -1, 2}, Forward::pos_x},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(1, k.up) + " " + std::to_string(k.meters_per_unit));
    const std::vector<float> positions = {k.in.x, k.in.y, k.in.z};
    const std::vector<std::uint32_t> triangles = {0, 0, 0};
    ArrayMesh mesh;
    mesh.vertex_count = 1;
    mesh.face_count = 1;
    mesh.up = k.up;
    mesh.meters_per_unit = k.meters_per_unit;
    mesh.positions = positions.data();
    mesh.triangles = triangles.data();
    PlainModel model;
    ASSERT_EQ(read_arrays(mesh, &model, k.forward), READ_OK);
    EXPECT_EQ(bits_of(model.objects[0].positions), bits_of({k.out}));
  }
}

// The seam takes arrays as a source: the bytes of the model the reader
// gives, the reader's refusal as a missing vertex, and the caller's masks
// split without the warning a file of another format gets.
TEST(ReadArrays, TheSeamReadsArraysAsTheirModel) {
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 1, 1, 0.5f, 0, 1, 0};
  const std::vector<float> texcoords = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  const std::vector<std::uint32_t> masks = {1, 2};
  const struct {
    const char* name;
    std::vector<std::uint32_t> triangles;
    bool masks;
    ConvertStatus status;
  } cases[] = {
      {"plain", {0, 1, 2, 0, 2, 3}, false, CONVERT_OK},
      {"masks", {0, 1, 2, 0, 2, 3}, true, CONVERT_OK},
      {"past the vertices", {0, 1, 2, 0, 2, 4}, false, CONVERT_ERR_MISSING_VERTEX},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ArrayMesh mesh;
    mesh.vertex_count = 4;
    mesh.face_count = 2;
    mesh.up = 'y';
    mesh.meters_per_unit = 0.5;
    mesh.positions = positions.data();
    mesh.triangles = k.triangles.data();
    mesh.texcoords = texcoords.data();
    mesh.smoothing = k.masks ? masks.data() : nullptr;
    ConvertRequest request;
    request.arrays = &mesh;
    request.options.scale = 100;
    request.options.smoothing_groups = k.masks;
    std::vector<unsigned char> bytes;
    ConvertSink sink;
    sink.bytes = &bytes;
    ConvertResult result;
    EXPECT_EQ(convert_run(request, sink, &result), k.status);
    EXPECT_EQ(result.warnings & CONVERT_WARNED_NO_GROUPS, 0u);
    if (k.status != CONVERT_OK) {
      EXPECT_TRUE(bytes.empty());
      continue;
    }
    PlainModel model;
    ASSERT_EQ(read_arrays(mesh, &model), READ_OK);
    ConvertRequest as_model = request;
    as_model.arrays = nullptr;
    as_model.model = &model;
    std::vector<unsigned char> expected;
    sink.bytes = &expected;
    ConvertResult model_result;
    ASSERT_EQ(convert_run(as_model, sink, &model_result), CONVERT_OK);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(result.vertices, k.masks ? 6u : 4u);
  }
}
