// qzmtool export: small files as OBJ, each format opened again by the import
// library, the round trip back to the same QZM bytes, the refusals, and the
// sample model carried from its source through qzm and back out as OBJ.
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#ifdef QZM_WITH_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>
#endif

#include "model_builder.h"
#include "tool_support.h"

namespace {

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

#ifdef QZM_WITH_ASSIMP

// What an OBJ reader sees: the records by kind, and the position, texture
// and normal of each face corner (from 1; 0 where the corner has none).
struct ObjModel {
  std::vector<std::vector<double>> v, vn, vt;
  std::vector<long> face_v, face_vt, face_vn;  // three per face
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
        if (std::sscanf(corner.c_str(), "%ld//%ld", &a, &n) != 2) {
          EXPECT_EQ(std::sscanf(corner.c_str(), "%ld/%ld/%ld", &a, &t, &n), 3) << line;
        }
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

ObjModel read_obj(const ScratchDir& dir, const std::string& name) {
  const Bytes text = dir.read(name);
  return parse_obj(std::string(text.begin(), text.end()));
}

// A texture coordinate as exported carries its byte back: truncated times
// 255, and within 2^-24 above byte / 255.
void expect_carries_byte(double exported, int byte) {
  EXPECT_EQ(static_cast<int>(std::trunc(exported * 255)), byte) << exported;
  EXPECT_GE(exported, byte / 255.0);
  EXPECT_LE(exported, byte / 255.0 + 1.0 / 16777216);
}

TEST(Export, ObjIsYUpWithUnitNormalsAndNoTexture) {
  QzmFixture f = triangle_fixture();
  f.positions[8] = -7;  // third corner's z
  f.vertex_normals = {0, 0, 256, 153, 204, 0, -153, -204, 1};
  ScratchDir dir;
  dir.write("TRI.QZM", qzm_bytes(f));
  const RunResult r = run_qzmtool(dir.path(), {"export", "TRI.QZM", "tri.obj"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"TRI.QZM", "tri.obj"}));  // no material library
  const ObjModel obj = read_obj(dir, "tri.obj");
  // (x, y, z) -> (x, z, -y); the normals made unit again after / 256
  const std::vector<std::vector<double>> positions = {{0, 0, 0}, {100, 0, 0}, {0, -7, -100}};
  const double third = std::sqrt(153.0 * 153 + 204 * 204 + 1);
  const std::vector<std::vector<double>> normals = {{0, 1, 0}, {0.6, 0, -0.8}, {-153 / third, 1 / third, 204 / third}};
  ASSERT_EQ(obj.face_v.size(), 3u);
  EXPECT_TRUE(obj.vt.empty());
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(obj.v.at(obj.face_v[k] - 1), positions[k]);
    EXPECT_EQ(obj.face_vt[k], 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(obj.vn.at(obj.face_vn[k] - 1).at(i), normals[k][i], 1e-7);
  }
}

TEST(Export, ScaleGivesTheSourceUnitsBack) {
  QzmFixture f = triangle_fixture();  // 0 and 100 at -S100
  ScratchDir dir;
  dir.write("TRI.QZM", qzm_bytes(f));
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "--scale", "100", "TRI.QZM", "tri.obj"}).status, 0);
  const ObjModel obj = read_obj(dir, "tri.obj");
  ASSERT_EQ(obj.face_v.size(), 3u);
  EXPECT_EQ(obj.v.at(obj.face_v[1] - 1), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(obj.v.at(obj.face_v[2] - 1), (std::vector<double>{0, 0, -1}));
}

// A quad whose shared vertex 2 has another pair in each face: the pairs of
// every corner, and vertex 2 copied for the second.
QzmFixture split_quad() {
  QzmFixture f;
  f.flags = 0x001F;
  f.positions = {0, 0, 0, 4, 0, 0, 0, 4, 8, 4, 4, 8};
  f.faces = {0, 1, 2, 2, 1, 3};
  f.face_normals = {0, -204, 153, 0, -204, 153};
  f.vertex_normals = {0, 153, 204, 0, 153, 204, 0, 153, 204, 0, 153, 204};
  f.texcoords = {0, 0, 255, 0, 0, 255, 0, 204, 255, 0, 51, 102};
  return f;
}

TEST(Export, TextureBytesBecomeOneCoordinatePerCorner) {
  const QzmFixture f = split_quad();
  ScratchDir dir;
  dir.write("QUAD.QZM", qzm_bytes(f));
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "QUAD.QZM", "quad.obj"}).status, 0);
  const ObjModel obj = read_obj(dir, "quad.obj");
  ASSERT_EQ(obj.face_vt.size(), 6u);
  for (std::size_t corner = 0; corner < 6; ++corner) {
    SCOPED_TRACE(corner);
    const std::vector<double>& pair = obj.vt.at(obj.face_vt[corner] - 1);
    expect_carries_byte(pair.at(0), f.texcoords[2 * corner]);
    expect_carries_byte(pair.at(1), f.texcoords[2 * corner + 1]);
  }
}

// Usage errors (status 2, with the usage) and refused files (status 1):
// none writes anything, nor changes the input.
TEST(Export, RefusalsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"export", "M.QZM", "out.xyz"},
       2,
       "qzmtool export: '.xyz' is not a format export writes: it writes .gltf (with its .bin beside it), .glb, "
       ".obj, .stl or .ply\n"},
      {{"export", "M.QZM", "out"}, 2, "qzmtool export: out has no extension to tell the format"},
      {{"export", "M.QZM", "-"}, 2, "qzmtool export: - has no extension to tell the format"},
      {{"export", "--scale", "auto", "M.QZM", "out.glb"}, 2, "qzmtool export: --scale auto is convert's choice"},
      {{"export", "--scale", "0", "M.QZM", "out.glb"},
       2,
       "qzmtool export: --scale of export takes the N the file was converted at, 1 to 32767, not '0'\n"},
      {{"export", "--scale", "-4", "M.QZM", "out.glb"}, 2, "1 to 32767, not '-4'\n"},
      {{"export", "--scale", "32768", "M.QZM", "out.glb"}, 2, "1 to 32767, not '32768'\n"},
      {{"export", "M.3DS", "out.glb"}, 1, "qzmtool: M.3DS is not a valid QZM file (see qzmtool info)\n"},
      // a QZM file may have any name, even the output's
      {{"export", "m.glb", "m.glb"}, 1, "qzmtool: cannot write m.glb: it is the input\n"},
      {{"export", "m.bin", "m.gltf"}, 1, "qzmtool: cannot write m.bin: it is the input\n"},
      {{"export", "E.QZM", "e.stl"},
       1,
       "qzmtool: cannot export E.QZM as .stl: the exporter writes no model without faces\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    ScratchDir dir;
    const Bytes qzm = qzm_bytes(triangle_fixture());
    for (const char* name : {"M.QZM", "m.glb", "m.bin"}) dir.write(name, qzm);
    dir.write("M.3DS", build_3ds(sample_model()));
    dir.write("E.QZM", qzm_bytes(QzmFixture{}));  // valid, and empty
    const RunResult r = run_qzmtool(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage: ") != std::string::npos, c.status == 2) << r.err;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"E.QZM", "M.3DS", "M.QZM", "m.bin", "m.glb"}));
    EXPECT_EQ(dir.read("m.glb"), qzm);
    EXPECT_EQ(dir.read("m.bin"), qzm);
  }
}

TEST(Export, SampleRoundTripsFromItsSource) {
  constexpr int SCALE = 50;  // the sample reaches 360: 18000 stays unclipped
  const std::vector<BuildObject> model = sample_model();
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(model));
  const RunResult q = run_qzm(dir.path(), {"SAMPLE.3DS", "-S" + std::to_string(SCALE)});
  ASSERT_EQ(q.status, 0) << q.out;
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "SAMPLE.QZM", "sample.obj", "--scale", std::to_string(SCALE)}).status,
            0);
  const ObjModel obj = read_obj(dir, "sample.obj");
  ASSERT_EQ(obj.face_v.size(), 3u * 400u);

  // qzm writes the object read last first; OBJ is Y up: (x, y, z) -> (x, z, -y)
  std::size_t corner = 0;
  for (auto object = model.rbegin(); object != model.rend(); ++object) {
    SCOPED_TRACE(object->name);
    for (std::size_t i = 0; i < object->faces.size(); ++i, ++corner) {
      const std::size_t source = object->faces[i];
      const std::vector<double>& v = obj.v.at(obj.face_v[corner] - 1);
      const double expected[3] = {object->positions[3 * source], object->positions[3 * source + 2],
                                  -object->positions[3 * source + 1]};
      for (int k = 0; k < 3; ++k) {
        // positions are truncated toward zero after scaling
        EXPECT_LT(std::fabs(v.at(k) - expected[k]), 1.0 / SCALE) << "corner " << corner;
      }
      const std::vector<double>& n = obj.vn.at(obj.face_vn[corner] - 1);
      EXPECT_NEAR(std::sqrt(n.at(0) * n[0] + n.at(1) * n[1] + n.at(2) * n[2]), 1.0, 1e-6) << "corner " << corner;
      const std::vector<double>& t = obj.vt.at(obj.face_vt[corner] - 1);
      for (int k = 0; k < 2; ++k) {
        // bytes are the coordinate times 255, truncated
        const double byte = std::trunc(object->uvs[2 * source + k] * 255);
        EXPECT_GE(t.at(k), byte / 255.0);
        EXPECT_LT(t.at(k), (byte + 1) / 255.0);
      }
    }
  }
}

const char* const MODELS = "/usr/share/assimp/models";

// Each format as the import library reads it back: the triangles, the
// normals and texture pairs of each corner, and the format's up axis.
TEST(ExportFormats, EachOpensWithItsAxesNormalsAndPairs) {
  struct Case {
    const char* extension;
    char up;
    bool pairs;
  };
  const Case cases[] = {
      {"gltf", 'y', true}, {"glb", 'y', true}, {"obj", 'y', true}, {"stl", 'z', false}, {"ply", 'y', true}};
  const QzmFixture f = split_quad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    ScratchDir dir;
    dir.write("QUAD.QZM", qzm_bytes(f));
    const std::string out = std::string("quad.") + c.extension;
    const RunResult r = run_qzmtool(dir.path(), {"export", "--scale", "4", "QUAD.QZM", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.exists("quad.bin"), c.extension == std::string("gltf"));
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(dir.file(out), aiProcess_ValidateDataStructure);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    ASSERT_EQ(mesh->mNumFaces, 2u);
    ASSERT_TRUE(mesh->HasNormals());
    ASSERT_EQ(mesh->HasTextureCoords(0), c.pairs);
    for (unsigned face = 0; face < 2; ++face) {
      ASSERT_EQ(mesh->mFaces[face].mNumIndices, 3u);
      for (unsigned k = 0; k < 3; ++k) {
        const std::size_t corner = 3 * face + k;
        SCOPED_TRACE(corner);
        const unsigned vertex = mesh->mFaces[face].mIndices[k];
        const std::int16_t* p = &f.positions[3 * f.faces[corner]];
        const aiVector3D& at = mesh->mVertices[vertex];
        // positions / 4, and a normal of (0, 0.6, 0.8)
        const std::array<float, 3> position = c.up == 'y' ? std::array<float, 3>{p[0] / 4.0f, p[2] / 4.0f, -p[1] / 4.0f}
                                                          : std::array<float, 3>{p[0] / 4.0f, p[1] / 4.0f, p[2] / 4.0f};
        EXPECT_EQ((std::array<float, 3>{at.x, at.y, at.z}), position);
        const aiVector3D& n = mesh->mNormals[vertex];
        const std::array<double, 3> normal =
            c.up == 'y' ? std::array<double, 3>{0, 0.8, -0.6} : std::array<double, 3>{0, 0.6, 0.8};
        EXPECT_NEAR(n.x, normal[0], 1e-6);
        EXPECT_NEAR(n.y, normal[1], 1e-6);
        EXPECT_NEAR(n.z, normal[2], 1e-6);
        if (!c.pairs) continue;
        // v from the bottom, as the import library holds every format's
        expect_carries_byte(mesh->mTextureCoords[0][vertex].x, f.texcoords[2 * corner]);
        expect_carries_byte(mesh->mTextureCoords[0][vertex].y, f.texcoords[2 * corner + 1]);
      }
    }
  }
}

// A glTF's buffer goes beside it through the safe replacement too: a link
// there is replaced, not written through.
TEST(ExportFormats, GltfBufferReplacesALinkBesideIt) {
  ScratchDir dir;
  dir.write("QUAD.QZM", qzm_bytes(split_quad()));
  dir.write("kept", std::string("kept"));
  ASSERT_EQ(symlink("kept", dir.file("quad.bin").c_str()), 0);
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "QUAD.QZM", "quad.gltf"}).status, 0);
  EXPECT_EQ(text_of(dir.read("kept")), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("quad.bin")));
  const std::string gltf = text_of(dir.read("quad.gltf"));
  EXPECT_NE(gltf.find("\"uri\": \"quad.bin\""), std::string::npos) << gltf;
}

// A model on the grid at scale N, exported with --scale N and converted back
// at N: the same bytes.
struct RoundTrip {
  std::string name;  // a test model's path below MODELS, or "" for the tiles
  int scale;         // N
  std::vector<std::string> formats;
};

// Tiles of integer corners, pairs in quarters: positions, normals and bytes
// the same from either source.
std::vector<BuildObject> grid_tiles() {
  BuildObject flat{
      "Flat", {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, {0, 1, 2, 0, 2, 3}, {0, 0, 0.5f, 0, 0.5f, 0.75f, 0, 0.75f}};
  BuildObject wall{
      "Wall", {6, 0, 0, 9, 0, 2, 9, 0, 5, 6, 1, 4}, {0, 1, 2, 0, 2, 3}, {0.25f, 0, 1, 0, 1, 1, 0.25f, 0.5f}};
  return {flat, wall};
}

TEST(ExportFormats, ModelsOnTheGridComeBackAsTheSameBytes) {
  const std::vector<RoundTrip> cases = {
      {"", 16, {"glb", "gltf", "obj", "ply"}},
      {"OBJ/box.obj", 16, {"glb", "gltf", "obj"}},
      {"OBJ/cube_with_vertexcolors.obj", 64, {"glb", "gltf", "obj"}},
      {"PLY/cube.ply", 16, {"glb", "gltf"}},
      {"STL/triangle_with_two_solids.stl", 1, {"glb", "gltf", "obj"}},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name.empty() ? "tiles" : c.name);
    ScratchDir dir;
    const std::string scale = std::to_string(c.scale);
    if (c.name.empty()) {
      dir.write("TILES.3DS", build_3ds(grid_tiles()));
      ASSERT_EQ(run_qzm(dir.path(), {"TILES.3DS", "-S" + scale}).status, 0);
      std::filesystem::rename(dir.file("TILES.QZM"), dir.file("a.qzm"));
    } else {
      const std::string source = std::string(MODELS) + "/" + c.name;
      if (!std::filesystem::exists(source)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
      const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--scale", scale, source, "-o", "a.qzm"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const Bytes first = dir.read("a.qzm");
    for (const std::string& format : c.formats) {
      SCOPED_TRACE(format);
      const RunResult out = run_qzmtool(dir.path(), {"export", "--scale", scale, "a.qzm", "x." + format});
      ASSERT_EQ(out.status, 0) << out.err;
      const RunResult back = run_qzmtool(dir.path(), {"convert", "-q", "--scale", scale, "x." + format, "-o", "b.qzm"});
      ASSERT_EQ(back.status, 0) << back.err;
      EXPECT_EQ(hex_string(dir.read("b.qzm")), hex_string(first));
    }
  }
}

// The sample is not on the grid (its normals come from its own decimals, and
// the glTF exporter joins its twelve repeated vertices), but what comes back
// once is: each further round trip gives the same bytes.
TEST(ExportFormats, TheSampleComesBackTheSameAfterOneRoundTrip) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  ASSERT_EQ(run_qzm(dir.path(), {"SAMPLE.3DS", "-S64"}).status, 0);
  ASSERT_EQ(run_qzmtool(dir.path(), {"export", "--scale", "64", "SAMPLE.QZM", "once.glb"}).status, 0);
  ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "--scale", "64", "once.glb", "-o", "once.qzm"}).status, 0);
  const Bytes once = dir.read("once.qzm");
  for (const std::string format : {"glb", "gltf", "obj", "ply"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(run_qzmtool(dir.path(), {"export", "--scale", "64", "once.qzm", "x." + format}).status, 0);
    ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "--scale", "64", "x." + format, "-o", "b.qzm"}).status, 0);
    EXPECT_EQ(hex_string(dir.read("b.qzm")), hex_string(once));
  }
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The exported glb as Blender's own glTF importer reads it.
TEST(ExportInBlender, GlbOpensWithTheSameTriangles) {
  if (!on_path("blender")) GTEST_SKIP() << "blender was not found (Debian package blender)";
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  ASSERT_EQ(run_qzm(dir.path(), {"SAMPLE.3DS", "-S50"}).status, 0);
  const RunResult out = run_qzmtool(dir.path(), {"export", "--scale", "50", "SAMPLE.QZM", "sample.glb"});
  ASSERT_EQ(out.status, 0) << out.err;
  const std::string script =
      "import bpy, numpy\n"
      // Blender 3.4's glTF importer still names the alias numpy 1.24 removed
      "if 'bool' not in numpy.__dict__: numpy.bool = bool\n"
      "bpy.ops.wm.read_factory_settings(use_empty=True)\n"
      "bpy.ops.import_scene.gltf(filepath='sample.glb')\n"
      "meshes = [o.data for o in bpy.data.objects if o.type == 'MESH']\n"
      "print('triangles', sum(len(p.vertices) == 3 for m in meshes for p in m.polygons))\n"
      "print('uv layers', sum(len(m.uv_layers) for m in meshes))\n";
  const RunResult r = run_program(
      dir.path(), {"blender", "-b", "--factory-startup", "--python-exit-code", "1", "--python-expr", script});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(lines_after(r.out, "triangles "), std::vector<std::string>{"400"}) << r.out;
  EXPECT_EQ(lines_after(r.out, "uv layers "), std::vector<std::string>{"1"}) << r.out;
}

#else

// export writes through the import library's exporter, and says so when
// the program was built without it
TEST(Export, WithoutTheImportLibraryNothingIsWritten) {
  ScratchDir dir;
  dir.write("TRI.QZM", qzm_bytes(triangle_fixture()));
  const RunResult r = run_qzmtool(dir.path(), {"export", "TRI.QZM", "tri.obj"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qzmtool: export writes through the model import library, which this qzmtool lacks\n");
  EXPECT_FALSE(dir.exists("tri.obj"));
}

#endif  // QZM_WITH_ASSIMP

}  // namespace
