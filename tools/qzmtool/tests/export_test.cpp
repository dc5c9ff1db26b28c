// qzmtool export: OBJ text for small files, and the sample model carried
// from its source through qzm and back out as OBJ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "model_builder.h"
#include "tool_support.h"

namespace {

TEST(Export, TriangleWithoutTextureCoordinates) {
  QzmFixture f = triangle_fixture();
  f.positions[8] = -7;  // third corner's z
  f.vertex_normals = {0, 0, 256, 153, 204, 0, -153, -204, 1};
  ScratchDir dir;
  dir.write("TRI.QZM", qzm_bytes(f));
  const RunResult r = run_qzmtool(dir.path(), {"export", "TRI.QZM", "tri.obj"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const Bytes obj = dir.read("tri.obj");
  EXPECT_EQ(std::string(obj.begin(), obj.end()),
            "# qzmtool export of TRI.QZM\n"
            "# 3 vertices, 1 faces\n"
            "v 0 0 0\n"
            "v 100 0 0\n"
            "v 0 100 -7\n"
            "vn 0 0 1\n"
            "vn 0.59765625 0.796875 0\n"
            "vn -0.59765625 -0.796875 0.00390625\n"
            "f 1//1 2//2 3//3\n");
}

TEST(Export, TextureBytesBecomeOneCoordinatePerCorner) {
  QzmFixture f;
  f.flags = 0x001F;
  f.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  f.faces = {0, 1, 2, 2, 1, 3};
  f.face_normals = {0, 0, 256, 0, 0, 256};
  f.vertex_normals = {0, 0, 256, 0, 0, 256, 0, 0, 256, 0, 0, 256};
  f.texcoords = {0, 0, 255, 0, 0, 255, 0, 255, 255, 0, 51, 102};
  ScratchDir dir;
  dir.write("QUAD.QZM", qzm_bytes(f));
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "QUAD.QZM", "quad.obj"}).status, 0);
  const Bytes obj = dir.read("quad.obj");
  EXPECT_EQ(std::string(obj.begin(), obj.end()),
            "# qzmtool export of QUAD.QZM\n"
            "# 4 vertices, 2 faces, texture coordinates\n"
            "v 0 0 0\n"
            "v 1 0 0\n"
            "v 0 1 0\n"
            "v 1 1 0\n"
            "vn 0 0 1\n"
            "vn 0 0 1\n"
            "vn 0 0 1\n"
            "vn 0 0 1\n"
            "vt 0 0\n"
            "vt 1 0\n"
            "vt 0 1\n"
            "vt 0 1\n"
            "vt 1 0\n"
            "vt 0.2 0.4\n"
            "f 1/1/1 2/2/2 3/3/3\n"
            "f 3/4/3 2/5/2 4/6/4\n");
}

TEST(Export, InvalidFileIsRefusedAndNothingWritten) {
  QzmFixture f;
  f.positions = {0, 0, 0};
  f.faces = {0, 0, 1};  // corner c past the only vertex
  f.face_normals = {0, 0, 0};
  f.vertex_normals = {0, 0, 0};
  ScratchDir dir;
  dir.write("BAD.QZM", qzm_bytes(f));
  EXPECT_EQ(run_qzmtool(dir.path(), {"export", "BAD.QZM", "bad.obj"}).status, 1);
  EXPECT_FALSE(dir.exists("bad.obj"));
  EXPECT_EQ(run_qzmtool(dir.path(), {"export", "NONE.QZM", "none.obj"}).status, 1);
  EXPECT_FALSE(dir.exists("none.obj"));
}

// What an OBJ reader sees: the records by kind, texture and normal indices
// of the faces kept apart.
struct ObjModel {
  std::vector<std::vector<double>> v, vn, vt;
  std::vector<long> face_v, face_vt, face_vn;  // three per face, from 1
};

ObjModel parse_obj(const std::string& text) {
  ObjModel obj;
  for (const std::string& line : lines_of(text)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    std::vector<double> values;
    if (kind == "f") {
      std::string corner;
      while (in >> corner) {
        long a = 0, t = 0, n = 0;
        EXPECT_EQ(std::sscanf(corner.c_str(), "%ld/%ld/%ld", &a, &t, &n), 3) << line;
        obj.face_v.push_back(a);
        obj.face_vt.push_back(t);
        obj.face_vn.push_back(n);
      }
      continue;
    }
    for (double x; in >> x;) values.push_back(x);
    if (kind == "v") obj.v.push_back(values);
    if (kind == "vn") obj.vn.push_back(values);
    if (kind == "vt") obj.vt.push_back(values);
  }
  return obj;
}

TEST(Export, SampleRoundTripsFromItsSource) {
  constexpr int SCALE = 50;  // the sample reaches 360: 18000 stays unclipped
  const std::vector<BuildObject> model = sample_model();
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(model));
  const RunResult q = run_qzm(dir.path(), {"SAMPLE.3DS", "-S" + std::to_string(SCALE)});
  ASSERT_EQ(q.status, 0) << q.out;
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "SAMPLE.QZM", "sample.obj"}).status, 0);
  const Bytes text = dir.read("sample.obj");
  const ObjModel obj = parse_obj(std::string(text.begin(), text.end()));

  ASSERT_EQ(obj.v.size(), 276u);
  ASSERT_EQ(obj.vn.size(), 276u);
  ASSERT_EQ(obj.vt.size(), 3u * 400u);
  ASSERT_EQ(obj.face_v.size(), 3u * 400u);

  // qzm writes the object read last first
  std::size_t vertex = 0, corner = 0;
  for (auto object = model.rbegin(); object != model.rend(); ++object) {
    SCOPED_TRACE(object->name);
    const std::size_t base = vertex;
    for (std::size_t i = 0; i < object->positions.size() / 3; ++i, ++vertex) {
      ASSERT_EQ(obj.v[vertex].size(), 3u);
      for (int k = 0; k < 3; ++k) {
        // positions are truncated toward zero after scaling
        EXPECT_LT(std::fabs(obj.v[vertex][k] - SCALE * double{object->positions[3 * i + k]}), 1.0);
      }
      const double length = std::sqrt(obj.vn[vertex][0] * obj.vn[vertex][0] + obj.vn[vertex][1] * obj.vn[vertex][1] +
                                      obj.vn[vertex][2] * obj.vn[vertex][2]);
      EXPECT_NEAR(length, 1.0, 0.01) << "vertex " << vertex;
    }
    for (std::size_t i = 0; i < object->faces.size(); ++i, ++corner) {
      const long source_vertex = object->faces[i];
      EXPECT_EQ(obj.face_v[corner], static_cast<long>(base) + source_vertex + 1);
      EXPECT_EQ(obj.face_vn[corner], obj.face_v[corner]);
      EXPECT_EQ(obj.face_vt[corner], static_cast<long>(corner) + 1);
      for (int k = 0; k < 2; ++k) {
        const double source = object->uvs[2 * source_vertex + k];
        const double exported = obj.vt[corner][k];
        // bytes are the coordinate times 255, truncated
        EXPECT_LE(exported, source + 1e-6);
        EXPECT_GT(exported, source - 1.0 / 255.0);
      }
    }
  }
}

}  // namespace
