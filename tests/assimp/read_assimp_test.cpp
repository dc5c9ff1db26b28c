// The Assimp reader: small fixtures written here, then real files of Debian's
// assimp-testmodels package when it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assimp/gltf_fixture.h"
#include "convert/convert.h"
#include "convert/convert_libraries.h"
#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "model_builder.h"
#include "readers/read_assimp.h"
#include "support/test_files.h"

namespace {

struct StoredObject {
  std::string name;
  std::vector<float> positions;
  std::vector<std::uint32_t> faces;
  std::vector<float> uvs;
};

// The store's objects in the order they were created.
std::vector<StoredObject> stored_objects(const MeshStore& store) {
  std::vector<StoredObject> objects;
  for (const MeshObject* o = store.object_list; o != nullptr; o = o->next) {
    StoredObject s;
    s.name = o->name != nullptr ? o->name : "";
    for (std::int32_t i = 0; i < o->vertex_count; ++i) {
      float x, y, z;
      mesh_get_vertex(o->vertex_blocks, i, &x, &y, &z);
      s.positions.insert(s.positions.end(), {x, y, z});
    }
    for (std::int32_t i = 0; i < o->face_count; ++i) {
      std::uint32_t a, b, c;
      float nx, ny, nz;
      mesh_get_face(o->face_blocks, i, &a, &b, &c, &nx, &ny, &nz);
      s.faces.insert(s.faces.end(), {a, b, c});
    }
    for (std::int32_t i = 0; i < mesh_texcoord_count(o->texcoord_blocks); ++i) {
      float u, v;
      mesh_get_texcoord(o->texcoord_blocks, i, &u, &v);
      s.uvs.insert(s.uvs.end(), {u, v});
    }
    objects.insert(objects.begin(), s);
  }
  return objects;
}

// A file of another format, read through the import library; path must
// outlive the request.
ConvertRequest other_format(const std::string& path) {
  ConvertRequest request;
  request.path = path.c_str();
  request.format = FORMAT_OTHER;
  request.libraries = convert_libraries();
  return request;
}

struct Loaded {
  ConvertStatus status;
  ConvertResult result;
  std::vector<StoredObject> objects;
};

Loaded load_text(const std::string& file, const std::string& text) {
  ScratchDir dir;
  dir.write(file, text);
  Loaded loaded{};
  MeshStore store;
  const std::string path = dir.file(file);
  loaded.status = convert_read(other_format(path), &store, &loaded.result);
  loaded.objects = stored_objects(store);
  return loaded;
}

Loaded load_bytes(const std::string& file, const Bytes& bytes) {
  return load_text(file, std::string(bytes.begin(), bytes.end()));
}

// Bits, so that -0 and +0 differ and every comparison is exact.
std::vector<std::uint32_t> bits(const std::vector<float>& values) {
  std::vector<std::uint32_t> out;
  for (const float v : values) out.push_back(bits_of(v));
  return out;
}

using Floats = std::vector<float>;
using Corners = std::vector<std::uint32_t>;

TEST(AssimpRead, ObjPolygonsTriangulatedAndCornersJoined) {
  const std::string quad =
      "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
      "vt 0 0\nvt 0.5 0\nvt 0.5 0.25\nvt 0 0.25\n"
      "f 1/1 2/2 3/3 4/4\n";
  const std::string pentagon = "v 0 0 0\nv 2 0 0\nv 3 2 0\nv 1 3 0\nv -1 2 0\nf 1 2 3 4 5\n";
  // a cube from 8 positions: 6 quads with a normal each (hard edges), or none
  const std::string cube_positions =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
  const std::string hard_cube = cube_positions +
                                "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
                                "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                                "f 2//4 3//4 7//4 6//4\nf 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n";
  const std::string smooth_cube = cube_positions +
                                  "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
  struct Case {
    const char* what;
    std::string text;
    std::size_t vertices, faces;
  };
  const Case cases[] = {
      {"quad", quad, 4, 2},
      {"pentagon", pentagon, 5, 3},
      {"cube with a normal per face", hard_cube, 24, 12},
      {"cube without normals", smooth_cube, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded got = load_text("m.obj", c.text);
    ASSERT_EQ(got.status, CONVERT_OK) << got.result.detail;
    ASSERT_EQ(got.objects.size(), 1u);
    EXPECT_EQ(got.objects[0].positions.size(), 3 * c.vertices);
    EXPECT_EQ(got.objects[0].faces.size(), 3 * c.faces);
  }

  const Loaded got = load_text("m.obj", quad);
  EXPECT_EQ(got.result.has_texture_coords, 1);
  const StoredObject& o = got.objects[0];
  // turned from OBJ's Y up to Z up
  EXPECT_EQ(bits(o.positions), bits(Floats{0, 0, 0, 2, 0, 0, 2, 0, 1, 0, 0, 1}));
  EXPECT_EQ(o.faces, (Corners{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(bits(o.uvs), bits(Floats{0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f}));
}

TEST(AssimpRead, StlCornersJoinWhereTheFacetNormalsAgree) {
  // two triangles sharing the edge (0,0,0)-(1,1,0): flat, or folded along it
  const Floats flat = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
  const Floats folded = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1};
  const Floats up = {0, 0, 1, 0, 0, 1};
  const Floats tilted = {0, 0, 1, 0.5f, -0.5f, 0.5f};  // the file's facet normals
  auto ascii = [](const Floats& p, const Floats& n) {
    std::string text = "solid s\n";
    for (int t = 0; t < 2; ++t) {
      text += "facet normal";
      for (int i = 0; i < 3; ++i) text.append(" ").append(std::to_string(n[3 * t + i]));
      text += "\nouter loop\n";
      for (int k = 0; k < 3; ++k) {
        text += "vertex";
        for (int i = 0; i < 3; ++i) text.append(" ").append(std::to_string(p[9 * t + 3 * k + i]));
        text += "\n";
      }
      text += "endloop\nendfacet\n";
    }
    return text + "endsolid s\n";
  };
  auto binary = [](const Floats& p, const Floats& n) {
    Bytes bytes(80, ' ');
    put_u32le(bytes, 2);
    for (int t = 0; t < 2; ++t) {
      for (int i = 0; i < 3; ++i) put_f32le(bytes, n[3 * t + i]);
      for (int i = 0; i < 9; ++i) put_f32le(bytes, p[9 * t + i]);
      put_u16le(bytes, 0);
    }
    return bytes;
  };
  struct Case {
    const char* what;
    Loaded got;
    std::size_t vertices;
  };
  const Case cases[] = {
      {"ascii, flat", load_text("s.stl", ascii(flat, up)), 4},
      {"ascii, folded", load_text("s.stl", ascii(folded, tilted)), 6},
      {"binary, flat", load_bytes("s.stl", binary(flat, up)), 4},
      {"binary, folded", load_bytes("s.stl", binary(folded, tilted)), 6},
      // joining follows the file's normals, not the geometry
      {"binary, folded, one normal", load_bytes("s.stl", binary(folded, up)), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.got.status, CONVERT_OK) << c.got.result.detail;
    ASSERT_EQ(c.got.objects.size(), 1u);
    EXPECT_EQ(c.got.objects[0].positions.size(), 3 * c.vertices);
    EXPECT_EQ(c.got.objects[0].faces.size(), 6u);
    EXPECT_EQ(c.got.result.has_texture_coords, 0);
  }
  EXPECT_EQ(bits(cases[2].got.objects[0].positions), bits(Floats{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(cases[2].got.objects[0].faces, (Corners{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(cases[3].got.objects[0].faces, (Corners{0, 1, 2, 3, 4, 5}));
}

TEST(AssimpRead, PointsAndLinesAreDroppedAndCounted) {
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 6 6\n"
      "f 1 2 3\nl 4 5\nl 1 4 5\np 5\n";  // the polyline is two lines
  Loaded got = load_text("m.obj", obj);
  ASSERT_EQ(got.status, CONVERT_OK) << got.result.detail;
  EXPECT_EQ(got.result.dropped_lines, 3);
  EXPECT_EQ(got.result.dropped_points, 1);
  ASSERT_EQ(got.objects.size(), 1u);
  EXPECT_EQ(bits(got.objects[0].positions), bits(Floats{0, 0, 0, 1, 0, 0, 0, 0, 1}));

  // a glTF line primitive beside a triangle
  const GltfMesh triangle{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, 4};
  const GltfMesh lines{{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {}, {}, 1};
  got = load_text("m.gltf", gltf_text({triangle, lines},
                                      R"([{"name":"T","mesh":0},{"name":"L","mesh":1}])", "[0,1]"));
  ASSERT_EQ(got.status, CONVERT_OK) << got.result.detail;
  EXPECT_EQ(got.result.dropped_lines, 2);
  ASSERT_EQ(got.objects.size(), 1u);
  EXPECT_EQ(got.objects[0].name, "T");
}

TEST(AssimpRead, GltfNodesInOrderWithTheirTransforms) {
  // one textured triangle used by three nodes; the second pair of nodes nests
  const GltfMesh triangle{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1}, {0, 0.25f, 1, 0, 0.5f, 1}, 4};
  const std::string nodes = R"([
    {"name":"Moved","mesh":0,"translation":[10,0,0]},
    {"name":"Parent","scale":[2,2,2],"children":[2,3]},
    {"name":"Child","mesh":0,"translation":[0,0,1]},
    {"name":"Mirrored","mesh":0,"scale":[-1,1,1]}])";
  const Loaded got = load_text("m.gltf", gltf_text({triangle}, nodes, "[0,1]"));
  ASSERT_EQ(got.status, CONVERT_OK) << got.result.detail;
  ASSERT_EQ(got.objects.size(), 3u);
  EXPECT_EQ(got.objects[0].name, "Moved");
  EXPECT_EQ(got.objects[1].name, "Child");
  EXPECT_EQ(got.objects[2].name, "Mirrored");
  // the node transforms, then glTF's Y up turned to Z up: (x, y, z) -> (x, -z, y)
  EXPECT_EQ(bits(got.objects[0].positions), bits(Floats{10, 0, 0, 11, 0, 0, 10, 0, 1}));
  EXPECT_EQ(bits(got.objects[1].positions), bits(Floats{0, -2, 0, 2, -2, 0, 0, -2, 2}));
  EXPECT_EQ(bits(got.objects[2].positions), bits(Floats{0, 0, 0, -2, 0, 0, 0, 0, 2}));
  // indices kept; the mirror reverses the corner order
  EXPECT_EQ(got.objects[0].faces, (Corners{0, 2, 1}));
  EXPECT_EQ(got.objects[2].faces, (Corners{0, 1, 2}));
  // v counted from the bottom: glTF's v = 0.25 arrives as 0.75
  EXPECT_EQ(got.result.has_texture_coords, 1);
  EXPECT_EQ(bits(got.objects[0].uvs), bits(Floats{0, 0.75f, 1, 1, 0.5f, 0}));
}

TEST(AssimpRead, AnObjectWithoutTexturePairsIsWrittenWithZeroPairs) {
  const std::string obj =
      "o Textured\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.5\nvt 0.75 0.5\nvt 0.25 1\nf 1/1 2/2 3/3\n"
      "o Plain\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf 4 5 6\n";
  const Loaded got = load_text("m.obj", obj);
  ASSERT_EQ(got.status, CONVERT_OK) << got.result.detail;
  ASSERT_EQ(got.objects.size(), 2u);
  EXPECT_EQ(got.objects[0].name, "Textured");
  EXPECT_EQ(got.objects[1].name, "Plain");
  EXPECT_EQ(got.objects[0].uvs.size(), 6u);
  EXPECT_TRUE(got.objects[1].uvs.empty());
  ASSERT_EQ(got.result.has_texture_coords, 1);
  ScratchDir dir;
  dir.write("m.obj", obj);
  const std::string path = dir.file("m.obj");
  ConvertRequest request = other_format(path);
  request.options.scale = 100;
  Bytes bytes;
  ConvertSink sink;
  sink.bytes = &bytes;
  ConvertResult result;
  ASSERT_EQ(convert_run(request, sink, &result), CONVERT_OK) << result.detail;
  ASSERT_EQ(result.has_texture_coords, 1);
  ASSERT_EQ(result.warnings, 0u);  // no normal failed, no coordinate clipped
  // the texture section ends the file, newest object first
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(hex_string(Bytes(bytes.end() - 12, bytes.end())),
            hex_string(hex_bytes("00 00 00 00 00 00  3F 7F BF 7F 3F FF")));
}

TEST(AssimpRead, A3dsModelAndTheSameGltfConvertAlike) {
  BuildObject ball = make_sphere("Ball", 6, 8, 3.0f, false);
  BuildObject tile{"Tile", {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, {0, 1, 2, 0, 2, 3},
                   {0, 0, 0.5f, 0, 0.5f, 0.75f, 0, 0.75f}};
  translate_object(tile, 5, 0, 0);
  const std::vector<BuildObject> model = {ball, tile};

  // the glTF Y up, as an exporter writes it
  std::vector<GltfMesh> meshes;
  std::string nodes = "[";
  for (std::size_t i = 0; i < model.size(); ++i) {
    GltfMesh mesh{y_up_positions(model[i].positions), model[i].faces, model[i].uvs, 4};
    for (std::size_t k = 1; k < mesh.uvs.size(); k += 2) mesh.uvs[k] = 1.0f - mesh.uvs[k];
    meshes.push_back(mesh);
    nodes += (i ? "," : "") + std::string("{\"name\":\"") + model[i].name +
             "\",\"mesh\":" + std::to_string(i) + "}";
  }
  ScratchDir dir;
  dir.write("M.3DS", build_3ds(model));
  dir.write("m.gltf", gltf_text(meshes, nodes + "]", "[0,1]"));

  auto convert = [](ConvertRequest request) {
    request.options.center = true;
    request.options.scale = 1000;
    Bytes bytes;
    ConvertSink sink;
    sink.bytes = &bytes;
    ConvertResult result;
    EXPECT_EQ(convert_run(request, sink, &result), CONVERT_OK) << result.detail;
    EXPECT_EQ(result.has_texture_coords, 1);
    EXPECT_EQ(result.warnings, 0u);  // no normal failed, no coordinate clipped
    return bytes;
  };
  const std::string three_ds = dir.file("M.3DS");
  ConvertRequest own;
  own.path = three_ds.c_str();
  own.format = FORMAT_3DS;
  const Bytes from_3ds = convert(own);
  const Bytes from_gltf = convert(other_format(dir.file("m.gltf")));
  EXPECT_FALSE(from_3ds.empty());
  EXPECT_EQ(hex_string(from_gltf), hex_string(from_3ds));
}

TEST(AssimpRead, FailuresLeaveTheReasonAndNothingStored) {
  ScratchDir dir;
  ConvertResult result;
  {
    // a failed read empties a store that held a model
    dir.write("good.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    MeshStore store;
    ASSERT_EQ(convert_read(other_format(dir.file("good.obj")), &store, &result), CONVERT_OK);
    ASSERT_NE(store.object_list, nullptr);
    EXPECT_EQ(convert_read(other_format(dir.file("absent.obj")), &store, &result), CONVERT_ERR_OPEN);
    EXPECT_EQ(store.object_list, nullptr);
  }

  dir.write("bad.obj", std::string("v 0 0 0\nf 1 2 3\n"));  // corners past the vertices
  const std::string bad = dir.file("bad.obj");
  MeshStore store;
  AssimpReadInfo info;
  testing::internal::CaptureStderr();
  const ReadStatus status = read_assimp_file(bad.c_str(), &store, &info);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // silent unless verbose
  EXPECT_EQ(status, READ_ERR_READ);
  EXPECT_FALSE(info.error.empty());
  EXPECT_EQ(store.object_list, nullptr);

  ConvertRequest verbose = other_format(bad);
  verbose.options.verbose = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(convert_read(verbose, &store, &result), CONVERT_ERR_READ);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(result.detail.empty());
}

// A plain model as text, positions and pairs as bits, to compare two reads.
std::string plain_text(const PlainModel& model) {
  std::string text = std::to_string(model.has_texture_coords);
  const auto add = [&text](std::uint32_t value) { text.append(" ").append(std::to_string(value)); };
  for (const PlainObject& o : model.objects) {
    text.append("\nobject ").append(o.named ? o.name : "(none)").append("\n positions");
    for (const Vector3& p : o.positions) {
      for (const float f : {p.x, p.y, p.z}) add(bits_of(f));
    }
    text.append("\n pairs");
    for (const TexCoord& t : o.texcoords) {
      add(bits_of(t.u));
      add(bits_of(t.v));
    }
    text.append("\n corners");
    for (const std::uint32_t c : o.corners) add(c);
  }
  return text;
}

TEST(AssimpRead, BytesInMemoryReadAsTheSameFile) {
  // a mirrored child of a scaled node, in a .glb's binary chunk
  const GltfMesh triangle{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1}, {0, 0.25f, 1, 0, 0.5f, 1}, 4};
  Bytes bin;
  const std::string json = gltf_text(
      {triangle}, R"([{"name":"Parent","scale":[2,2,2],"children":[1]},{"name":"Mirrored","mesh":0,"scale":[-1,1,1]}])",
      "[0]", &bin);
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
  const struct {
    const char* extension;
    Bytes bytes;
  } cases[] = {
      {"obj", Bytes(obj.begin(), obj.end())},
      {"glb", glb_bytes(json, bin)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    ScratchDir dir;
    const std::string name = std::string("m.") + c.extension;
    dir.write(name, c.bytes);
    AssimpReadInfo file_info, memory_info;
    PlainModel from_file, from_memory;
    ASSERT_EQ(read_assimp_plain(dir.file(name).c_str(), &file_info, &from_file), READ_OK) << file_info.error;
    ASSERT_EQ(read_assimp_plain_memory(c.bytes.data(), c.bytes.size(), c.extension, &memory_info, &from_memory),
              READ_OK)
        << memory_info.error;
    EXPECT_EQ(plain_face_count(from_memory), 1u);
    EXPECT_EQ(from_memory.has_texture_coords, 1);
    EXPECT_EQ(plain_text(from_memory), plain_text(from_file));
  }

  // a buffer in a file of its own is found beside a file, never from memory
  ScratchDir dir;
  std::string gltf = gltf_text({triangle}, R"([{"mesh":0}])", "[0]", &bin);
  gltf.insert(gltf.size() - 3, R"(,"uri":"b.bin")");
  dir.write("m.gltf", gltf);
  dir.write("b.bin", bin);
  AssimpReadInfo info;
  PlainModel model;
  EXPECT_EQ(read_assimp_plain(dir.file("m.gltf").c_str(), &info, &model), READ_OK) << info.error;
  EXPECT_EQ(read_assimp_plain_memory(gltf.data(), gltf.size(), "gltf", &info, &model), READ_ERR_READ);
  EXPECT_FALSE(info.error.empty());
  EXPECT_TRUE(model.objects.empty());
}

TEST(AssimpRead, AnObjFromMemoryIsNotItsOwnMaterialLibrary) {
  // read as a material library, the texture line before any material makes
  // Assimp 5.2 crash
  const std::string obj = "mtllib absent.mtl\nmap_bump x.png\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  AssimpReadInfo info;
  PlainModel model;
  ASSERT_EQ(read_assimp_plain_memory(obj.data(), obj.size(), "obj", &info, &model), READ_OK) << info.error;
  EXPECT_EQ(plain_face_count(model), 1u);
}

TEST(AssimpRead, ExtensionsAreSortedLowerCaseNames) {
  const std::vector<std::string> names = assimp_extensions();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const char* name : {"3ds", "dae", "fbx", "glb", "gltf", "obj", "ply", "stl"}) {
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name;
  }
  for (const std::string& name : names) {  // a few are two words, as "mesh.xml"
    EXPECT_EQ(name.find_first_of("*;ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << name;
    EXPECT_NE(name.front(), '.');
  }
}

// Real files of the assimp-testmodels package.
const char* const MODELS = "/usr/share/assimp/models";

struct RealCase {
  const char* file;
  ConvertStatus status;
  int objects, vertices, faces, textured;
};

TEST(AssimpReal, ModelsOfEachFormatLoad) {
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
  const RealCase cases[] = {
      {"glTF2/BoxTextured-glTF/BoxTextured.gltf", CONVERT_OK, 1, 24, 12, 1},
      {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", CONVERT_OK, 1, 24, 12, 1},
      {"OBJ/box.obj", CONVERT_OK, 1, 8, 12, 0},
      {"OBJ/spider.obj", CONVERT_OK, 19, 946, 1368, 1},
      {"PLY/cube.ply", CONVERT_OK, 1, 8, 12, 0},
      {"PLY/cube_uv.ply", CONVERT_OK, 1, 24, 12, 1},
      {"STL/Spider_binary.stl", CONVERT_OK, 1, 3956, 1368, 0},
      {"STL/triangle_with_two_solids.stl", CONVERT_OK, 2, 6, 2, 0},
      {"FBX/box.fbx", CONVERT_OK, 1, 24, 12, 0},
      {"FBX/spider.fbx", CONVERT_OK, 19, 958, 1368, 1},
      {"Collada/duck.dae", CONVERT_OK, 1, 2399, 4212, 1},
      {"Collada/teapot_instancenodes.DAE", CONVERT_OK, 2, 1260, 2048, 1},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", CONVERT_ERR_TOO_LARGE, 115, 84657, 121496, 0},
  };
  MeshStore store;  // one store for every read, each emptying it first
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.file);
    ConvertResult result;
    EXPECT_EQ(convert_read(other_format(std::string(MODELS) + "/" + c.file), &store, &result), c.status)
        << result.detail;
    int objects = 0;
    for (const MeshObject* o = store.object_list; o != nullptr; o = o->next) ++objects;
    EXPECT_EQ(objects, c.objects);
    EXPECT_EQ(mesh_total_vertices(&store), c.vertices);
    EXPECT_EQ(mesh_total_faces(&store), c.faces);
    EXPECT_EQ(result.has_texture_coords, c.textured);
  }
}

TEST(AssimpReal, BrokenFilesAreRefused) {
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
  std::vector<std::string> refused;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MODELS) + "/invalid")) {
    // a material the file names but does not define is no reason to refuse it;
    // OutOfMemory.off makes Assimp take some 16 GB for 45 s before refusing it,
    // which only a conversion in a child process under a memory limit can afford
    const std::string name = entry.path().filename().string();
    if (name != "malformed2.obj" && name != "OutOfMemory.off") refused.push_back(entry.path().string());
  }
  ASSERT_FALSE(refused.empty());
  for (const char* file :
       {"glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf", "glTF2/MissingBin/BoxTextured.gltf",
        "glTF2/RecursiveNodes/RecursiveNodes.gltf", "glTF2/wrongTypes/badArray.gltf",
        "glTF2/wrongTypes/badExtension.gltf", "glTF2/wrongTypes/badNumber.gltf",
        "glTF2/wrongTypes/badObject.gltf", "glTF2/wrongTypes/badString.gltf",
        "glTF2/wrongTypes/badUint.gltf", "glTF2/SchemaFailures/sceneWrongType.gltf",
        "glTF2/TestNoRootNode/NoScene.gltf", "OBJ/point_cloud.obj"}) {
    refused.push_back(std::string(MODELS) + "/" + file);
  }
  MeshStore store;
  ConvertResult result;
  testing::internal::CaptureStderr();
  for (const std::string& file : refused) {
    SCOPED_TRACE(file);
    EXPECT_EQ(convert_read(other_format(file), &store, &result), CONVERT_ERR_READ);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_EQ(store.object_list, nullptr);
  }
  // Assimp drops the one triangle whose index is out of range and reads the rest
  EXPECT_EQ(convert_read(other_format(std::string(MODELS) + "/glTF2/IndexOutOfRange/IndexOutOfRange.gltf"), &store,
                         &result),
            CONVERT_OK);
  EXPECT_EQ(mesh_total_faces(&store), 11);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
