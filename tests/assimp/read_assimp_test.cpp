// The Assimp reader: small fixtures written here, then real files of Debian's
// assimp-testmodels package when it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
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

// Plain copies of one store object: three floats per vertex, three indices per face and two floats
// per texture pair, the last empty for an object without pairs.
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
    // The pair count comes from the texture blocks, not vertex_count, so an object without pairs
    // gives an empty uvs.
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
  // path keeps only the c_str pointer of the caller's string; FORMAT_OTHER sends the read to the
  // import library.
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

// The path string and the directory stay alive through convert_read, and the store's contents are
// copied into loaded before the store and directory go out of scope.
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
  // The bytes travel as a std::string built from the whole range, zero bytes included.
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

// A face of n corners becomes n - 2 triangles: the quad gives 2, the pentagon 3, and the six cube
// faces 12. Corners are joined only where all they carry agrees: the cube with a normal per face
// keeps 6 × 4 = 24 vertices, while without normals its 8 positions are shared.
TEST(AssimpRead, ObjPolygonsTriangulatedAndCornersJoined) {
  const std::string quad =
      "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
      "vt 0 0\nvt 0.5 0\nvt 0.5 0.25\nvt 0 0.25\n"
      "f 1/1 2/2 3/3 4/4\n";
  const std::string pentagon = "v 0 0 0\nv 2 0 0\nv 3 2 0\nv 1 3 0\nv -1 2 0\nf 1 2 3 4 5\n";
  // a cube from 8 positions: 6 quads with a normal each (hard edges), or none
  const std::string cube_positions = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";
  const std::string hard_cube = cube_positions +
                                "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
                                "f 1//1 4//1 3//1 2//1\nf 5//2 6//2 7//2 8//2\nf 1//3 2//3 6//3 5//3\n"
                                "f 2//4 3//4 7//4 6//4\nf 3//5 4//5 8//5 7//5\nf 4//6 1//6 5//6 8//6\n";
  const std::string smooth_cube = cube_positions + "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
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

  // Worked: OBJ's v 2 1 0 becomes (2, 0, 1) under (x, y, z) to (x, -z, y); the quad is split as
  // (0,1,2) and (0,2,3), and the pairs arrive as written.
  const Loaded got = load_text("m.obj", quad);
  EXPECT_EQ(got.result.has_texture_coords, 1);
  const StoredObject& o = got.objects[0];
  // turned from OBJ's Y up to Z up
  EXPECT_EQ(bits(o.positions), bits(Floats{0, 0, 0, 2, 0, 0, 2, 0, 1, 0, 0, 1}));
  EXPECT_EQ(o.faces, (Corners{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(bits(o.uvs), bits(Floats{0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f}));
}

// Each file has 6 corners in 2 facets. Corners at one position join only when the file gives their
// facets the same normal: flat gives 4 vertices, folded with its tilted normals 6, and folded with
// one shared normal 4 again.
TEST(AssimpRead, StlCornersJoinWhereTheFacetNormalsAgree) {
  // two triangles sharing the edge (0,0,0)-(1,1,0): flat, or folded along it
  const Floats flat = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
  const Floats folded = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1};
  const Floats up = {0, 0, 1, 0, 0, 1};
  const Floats tilted = {0, 0, 1, 0.5f, -0.5f, 0.5f};  // the file's facet normals
  // the second facet names the shared corner and its normal with -0: the
  // same values, which write the same bytes
  const Floats flat_minus_zero = {0, 0, 0, 1, 0, 0, 1, 1, 0, -0.0f, -0.0f, 0, 1, 1, 0, 0, 1, 0};
  const Floats up_minus_zero = {0, 0, 1, -0.0f, -0.0f, 1};
  // std::to_string writes six decimals, and -0.0f as -0.000000, so the ASCII form keeps the sign
  // of zero.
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
  // Binary STL: an 80-byte header, the facet count, then per facet the normal, nine corner floats
  // and a 2-byte attribute, 50 bytes each.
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
  // Every file is loaded here at once; the checks below pick cases by position, so reordering this
  // table changes what they check.
  const Case cases[] = {
      {"ascii, flat", load_text("s.stl", ascii(flat, up)), 4},
      {"ascii, folded", load_text("s.stl", ascii(folded, tilted)), 6},
      {"binary, flat", load_bytes("s.stl", binary(flat, up)), 4},
      {"binary, folded", load_bytes("s.stl", binary(folded, tilted)), 6},
      // joining follows the file's normals, not the geometry
      {"binary, folded, one normal", load_bytes("s.stl", binary(folded, up)), 4},
      {"ascii, flat, -0", load_text("s.stl", ascii(flat_minus_zero, up_minus_zero)), 4},
      {"binary, flat, -0", load_bytes("s.stl", binary(flat_minus_zero, up_minus_zero)), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.got.status, CONVERT_OK) << c.got.result.detail;
    ASSERT_EQ(c.got.objects.size(), 1u);
    EXPECT_EQ(c.got.objects[0].positions.size(), 3 * c.vertices);
    EXPECT_EQ(c.got.objects[0].faces.size(), 6u);
    EXPECT_EQ(c.got.result.has_texture_coords, 0);
  }
  // Worked for binary, flat: the four distinct positions in order of first use, the second facet's
  // (0,0,0) and (1,1,0) reusing vertices 0 and 2.
  EXPECT_EQ(bits(cases[2].got.objects[0].positions), bits(Floats{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(cases[2].got.objects[0].faces, (Corners{0, 1, 2, 0, 2, 3}));
  // Folded: nothing joins, so each corner is its own vertex.
  EXPECT_EQ(cases[3].got.objects[0].faces, (Corners{0, 1, 2, 3, 4, 5}));
}

// l 4 5 is one line and l 1 4 5 two, 3 in all; p 5 is one point. Vertices 4 and 5 serve only the
// dropped elements and are not kept, so three positions remain, (0,1,0) turned to (0,0,1).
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
  // Mode 1 with 4 unindexed positions pairs them into 2 lines; node L then holds no triangle and
  // yields no object, leaving only T.
  const GltfMesh lines{{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {}, {}, 1};
  got = load_text("m.gltf", gltf_text({triangle, lines}, R"([{"name":"T","mesh":0},{"name":"L","mesh":1}])", "[0,1]"));
  ASSERT_EQ(got.status, CONVERT_OK) << got.result.detail;
  EXPECT_EQ(got.result.dropped_lines, 2);
  ASSERT_EQ(got.objects.size(), 1u);
  EXPECT_EQ(got.objects[0].name, "T");
}

// Parent has no mesh and yields no object; the rest come in node order, depth first. Worked for
// Child: (0,1,0) moved to (0,1,1), scaled by Parent to (0,2,2), turned to (0,-2,2).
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
  // Scale -1 in x reverses the winding, so corners 0,2,1 come back as 0,1,2 to keep the face
  // outward.
  EXPECT_EQ(got.objects[2].faces, (Corners{0, 1, 2}));
  // v counted from the bottom: glTF's v = 0.25 arrives as 0.75
  EXPECT_EQ(got.result.has_texture_coords, 1);
  // v becomes 1 - v: the second corner's 0 becomes 1 and the third's 1 becomes 0.
  EXPECT_EQ(bits(got.objects[0].uvs), bits(Floats{0, 0.75f, 1, 1, 0.5f, 0}));
}

// Once one object has pairs the whole file keeps texture coordinates, and an object without any is
// given zeroed pairs rather than the section being dropped.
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
  // Scale 100 keeps these unit-sized coordinates far inside the range, so nothing clips.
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

// The same model through both readers must give byte-identical output. The glTF holds the
// positions turned to Y up and v counted from the top, as exporters write them; the reader turns
// both back, so with centering and scale 1000 every byte matches.
TEST(AssimpRead, A3dsModelAndTheSameGltfConvertAlike) {
  BuildObject ball = make_sphere("Ball", 6, 8, 3.0f, false);
  BuildObject tile{
      "Tile", {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, {0, 1, 2, 0, 2, 3}, {0, 0, 0.5f, 0, 0.5f, 0.75f, 0, 0.75f}};
  translate_object(tile, 5, 0, 0);
  const std::vector<BuildObject> model = {ball, tile};

  // the glTF Y up, as an exporter writes it
  std::vector<GltfMesh> meshes;
  std::string nodes = "[";
  for (std::size_t i = 0; i < model.size(); ++i) {
    GltfMesh mesh{y_up_positions(model[i].positions), model[i].faces, model[i].uvs, 4};
    // v to 1 - v, which the reader undoes.
    for (std::size_t k = 1; k < mesh.uvs.size(); k += 2) mesh.uvs[k] = 1.0f - mesh.uvs[k];
    meshes.push_back(mesh);
    nodes.append(i ? "," : "").append("{\"name\":\"" + model[i].name + "\",\"mesh\":" + std::to_string(i) + "}");
  }
  ScratchDir dir;
  dir.write("M.3DS", build_3ds(model));
  dir.write("m.gltf", gltf_text(meshes, nodes + "]", "[0,1]"));

  // Both conversions take the same options, so any difference comes from the reading.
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

// A read that fails must leave the store empty, even one that held a model, and give a reason; the
// reason reaches stderr only when verbose is asked.
TEST(AssimpRead, FailuresLeaveTheReasonAndNothingStored) {
  ScratchDir dir;
  ConvertResult result;
  {
    // a failed read empties a store that held a model
    dir.write("good.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    // A good read first, so the failed read below has something to clear.
    MeshStore store;
    ASSERT_EQ(convert_read(other_format(dir.file("good.obj")), &store, &result), CONVERT_OK);
    ASSERT_NE(store.object_list, nullptr);
    EXPECT_EQ(convert_read(other_format(dir.file("absent.obj")), &store, &result), CONVERT_ERR_OPEN);
    EXPECT_EQ(store.object_list, nullptr);
  }

  // f 1 2 3 names vertices 2 and 3 of a one-vertex file.
  dir.write("bad.obj", std::string("v 0 0 0\nf 1 2 3\n"));  // corners past the vertices
  const std::string bad = dir.file("bad.obj");
  MeshStore store;
  AssimpReadInfo info;
  // Read through read_assimp_file directly, below convert_read, with no verbose option.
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
  // Texture flag first, then per object its name or (none), positions and pairs as bits, and
  // corners; two reads give equal text only if every value agrees bit for bit.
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

// A file and the same bytes in memory must give identical models; the .glb carries its buffer in
// the binary chunk, so it needs nothing beside it.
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
    // Separate info and model per read, so neither read sees the other's state.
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
  // Inserted before the closing brackets, so the uri lands inside the one buffer; from memory
  // there is no folder to look in, so that read fails and leaves the model empty.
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
  // The absent library is no error: the read succeeds with its one face.
  ASSERT_EQ(read_assimp_plain_memory(obj.data(), obj.size(), "obj", &info, &model), READ_OK) << info.error;
  EXPECT_EQ(plain_face_count(model), 1u);
}

// binary_search relies on the sorted order checked first, and adjacent_find finding no equal
// neighbours means each name appears once.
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

// One triangle, p holding x, y, z per corner, in formats that declare or
// agree on their axes and units.
std::string obj_triangle(const Floats& p) {
  // std::to_string writes six decimals, exact for the small values used here.
  std::string text;
  for (int k = 0; k < 3; ++k) {
    text += "v " + std::to_string(p[3 * k]) + " " + std::to_string(p[3 * k + 1]) + " " + std::to_string(p[3 * k + 2]) +
            "\n";
  }
  return text + "f 1 2 3\n";
}

std::string stl_triangle(const Floats& p) {
  std::string text = "solid t\nfacet normal 0 0 1\nouter loop\n";
  for (int k = 0; k < 3; ++k) {
    text += "vertex " + std::to_string(p[3 * k]) + " " + std::to_string(p[3 * k + 1]) + " " +
            std::to_string(p[3 * k + 2]) + "\n";
  }
  return text + "endloop\nendfacet\nendsolid t\n";
}

// meter and up_axis go into the asset element as the file's own unit and up axis.
std::string collada_triangle(const Floats& p, const char* meter, const char* up_axis) {
  std::string numbers;
  for (const float v : p) numbers += std::to_string(v) + " ";
  return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter=")") +
         meter + R"("/><up_axis>)" + up_axis + R"(</up_axis></asset>
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">)" +
         numbers + R"(</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/>
<param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n" name="T"><instance_geometry url="#g"/></node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

// An FBX header's axis system: (axis, sign) of up, front and right ("coord").
struct FbxAxes {
  // Axes are numbered 0, 1, 2 for x, y, z as the FBX settings number them, each sign 1 or -1.
  int up, up_sign, front, front_sign, coord, coord_sign;
};
const FbxAxes FBX_Y_UP{1, 1, 2, 1, 0, 1};          // Maya's, Blender's default export
const FbxAxes FBX_Z_UP{2, 1, 1, -1, 0, 1};         // 3ds Max's
const FbxAxes FBX_Z_UP_TURNED{2, 1, 1, 1, 0, -1};  // Blender's "Z up, -Y forward": half a turn about Z
const FbxAxes FBX_Y_UP_LEFT{1, 1, 2, 1, 0, -1};    // left-handed

// unit: centimeters per unit. node_scale: the model's own scaling, or none.
std::string fbx_triangle(const Floats& p, const FbxAxes& axes, const char* unit, const char* node_scale = nullptr) {
  std::string numbers;
  for (const float v : p) numbers.append(numbers.empty() ? "" : ",").append(std::to_string(v));
  const auto property = [](const char* name, int value) {
    return std::string("P: \"") + name + "\", \"int\", \"Integer\", \"\"," + std::to_string(value) + "\n";
  };
  std::string model = "Model: 2000, \"Model::T\", \"Mesh\" {\nVersion: 232\n";
  if (node_scale != nullptr) {
    model += std::string("Properties70: {\nP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",") + node_scale + "\n}\n";
  }
  return "; FBX 7.4.0 project file\nFBXHeaderExtension: {\nFBXHeaderVersion: 1003\nFBXVersion: 7400\n}\n"
         "GlobalSettings: {\nVersion: 1000\nProperties70: {\n" +
         property("UpAxis", axes.up) + property("UpAxisSign", axes.up_sign) + property("FrontAxis", axes.front) +
         property("FrontAxisSign", axes.front_sign) + property("CoordAxis", axes.coord) +
         property("CoordAxisSign", axes.coord_sign) + "P: \"UnitScaleFactor\", \"double\", \"Number\", \"\"," + unit +
         "\n}\n}\nObjects: {\nGeometry: 1000, \"Geometry::T\", \"Mesh\" {\nVertices: *9 {\na: " + numbers +
         "\n}\nPolygonVertexIndex: *3 {\na: 0,1,-3\n}\nGeometryVersion: 124\n}\n" + model +
         "}\n}\nConnections: {\nC: \"OO\",1000,2000\nC: \"OO\",2000,0\n}\n";
}

// node_extra is spliced into the node object, e.g. a scale.
std::string gltf_triangle(const Floats& p, const std::string& node_extra = "") {
  const GltfMesh mesh{p, {0, 1, 2}, {}, 4};
  return gltf_text({mesh}, R"([{"name":"T","mesh":0)" + node_extra + "}]", "[0]");
}

struct PlainRead {
  ReadStatus status;
  AssimpReadInfo info;
  PlainModel model;
};

// axes: the format's, as the caller's table of formats gives them
PlainRead read_plain(const std::string& file, const std::string& text, AssimpUp up = AssimpUp::automatic,
                     AxisSystem axes = Y_UP, Forward forward = Forward::neg_y) {
  ScratchDir dir;
  dir.write(file, text);
  PlainRead read{};
  read.info.up = up;
  read.info.axes = axes;
  read.info.forward = forward;
  read.status = read_assimp_plain(dir.file(file).c_str(), &read.info, &read.model);
  return read;
}

// Multiplied in double, then rounded to float.
Floats scaled(Floats values, double factor) {
  for (float& v : values) v = static_cast<float>(v * factor);
  return values;
}

// Worked: (1,2,3) from a Y-up source becomes (1,-3,2), and in centimeters (0.01,-0.03,0.02);
// Collada X_UP gives (-2,-3,1). A front of +x then turns the Y-up result a quarter turn about Z,
// (x, y) to (y, -x): (1,-3,2) becomes (-3,-1,2). The source bounds stay in the file's own axes and
// units, min (1,2,3) and max (5,6,3), whatever the turn.
TEST(AssimpRead, EachFormatComesOutZUpInMeters) {
  // a triangle facing +Z: for a Y-up source, toward a viewer in front of it
  const Floats p = {1, 2, 3, 5, 2, 3, 1, 6, 3};
  const Floats y_up_turned = {1, -3, 2, 5, -3, 2, 1, -3, 6};  // (x, y, z) -> (x, -z, y)
  const AssimpUp AUTO = AssimpUp::automatic;
  const AssimpUpFrom FORMAT = AssimpUpFrom::format, IN_FILE = AssimpUpFrom::file, GIVEN = AssimpUpFrom::given;
  struct Case {
    const char* what;
    const char* file;
    std::string text;
    AssimpUp up;
    Floats positions;
    char up_axis;
    AssimpUpFrom from;
    double meters_per_unit;
    AxisSystem axes = Y_UP;  // the format's, from the caller
    Forward forward = Forward::neg_y;
  };
  const Case cases[] = {
      {"glTF: Y up, meters", "t.gltf", gltf_triangle(p), AUTO, y_up_turned, 'y', FORMAT, 1},
      {"OBJ: Y up as Assimp delivers it", "t.obj", obj_triangle(p), AUTO, y_up_turned, 'y', FORMAT, 1},
      {"STL: Z up as its caller says", "t.stl", stl_triangle(p), AUTO, p, 'z', FORMAT, 1, Z_UP},
      {"Collada Y_UP in centimeters", "t.dae", collada_triangle(p, "0.01", "Y_UP"), AUTO, scaled(y_up_turned, 0.01),
       'y', IN_FILE, 0.01},
      // Assimp turns it to Y up and this reader back: not turned at all
      {"Collada Z_UP in inches", "t.dae", collada_triangle(p, "0.0254", "Z_UP"), AUTO, scaled(p, 0.0254), 'z', IN_FILE,
       0.0254},
      {"Collada X_UP", "t.dae", collada_triangle(p, "1", "X_UP"), AUTO, Floats{-2, -3, 1, -2, -3, 5, -6, -3, 1}, 'x',
       IN_FILE, 1},
      {"FBX Y up in centimeters", "t.fbx", fbx_triangle(p, FBX_Y_UP, "1"), AUTO, scaled(y_up_turned, 0.01), 'y',
       IN_FILE, 0.01},
      {"FBX Z up in meters", "t.fbx", fbx_triangle(p, FBX_Z_UP, "100"), AUTO, p, 'z', IN_FILE, 1},
      {"FBX Z up turned half round, in inches", "t.fbx", fbx_triangle(p, FBX_Z_UP_TURNED, "2.54"), AUTO,
       scaled({-1, -2, 3, -5, -2, 3, -1, -6, 3}, 0.0254), 'z', IN_FILE, 0.0254},
      // a given up axis replaces the format's and the file's, and keeps the unit
      {"glTF given Z up", "t.gltf", gltf_triangle(p), AssimpUp::z, p, 'z', GIVEN, 1},
      {"OBJ given Y up", "t.obj", obj_triangle(p), AssimpUp::y, y_up_turned, 'y', GIVEN, 1},
      {"STL given Y up", "t.stl", stl_triangle(p), AssimpUp::y, y_up_turned, 'y', GIVEN, 1, Z_UP},
      {"Collada Z_UP given Y up", "t.dae", collada_triangle(p, "0.01", "Z_UP"), AssimpUp::y, scaled(y_up_turned, 0.01),
       'y', GIVEN, 0.01},
      {"Collada Y_UP given Z up", "t.dae", collada_triangle(p, "0.01", "Y_UP"), AssimpUp::z, scaled(p, 0.01), 'z',
       GIVEN, 0.01},
      {"FBX Y up given Z up", "t.fbx", fbx_triangle(p, FBX_Y_UP, "1"), AssimpUp::z, scaled(p, 0.01), 'z', GIVEN, 0.01},
      // the front turned about Z to -Y after the up axis, in the same change
      {"glTF facing +x", "t.gltf", gltf_triangle(p), AUTO, Floats{-3, -1, 2, -3, -5, 2, -3, -1, 6}, 'y', FORMAT, 1,
       Y_UP, Forward::pos_x},
      {"STL facing -x", "t.stl", stl_triangle(p), AUTO, Floats{-2, 1, 3, -2, 5, 3, -6, 1, 3}, 'z', FORMAT, 1, Z_UP,
       Forward::neg_x},
      {"FBX Z up in centimeters facing +y", "t.fbx", fbx_triangle(p, FBX_Z_UP, "1"), AUTO,
       scaled({-1, -2, 3, -5, -2, 3, -1, -6, 3}, 0.01), 'z', IN_FILE, 0.01, Y_UP, Forward::pos_y},
      {"Collada Z_UP facing +x, given Y up", "t.dae", collada_triangle(p, "1", "Z_UP"), AssimpUp::y,
       Floats{-3, -1, 2, -3, -5, 2, -3, -1, 6}, 'y', GIVEN, 1, Z_UP, Forward::pos_x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PlainRead got = read_plain(c.file, c.text, c.up, c.axes, c.forward);
    ASSERT_EQ(got.status, READ_OK) << got.info.error;
    ASSERT_EQ(got.model.objects.size(), 1u);
    const PlainObject& o = got.model.objects[0];
    ASSERT_EQ(o.positions.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(o.positions[k].x, c.positions[3 * k]) << "corner " << k;
      EXPECT_FLOAT_EQ(o.positions[k].y, c.positions[3 * k + 1]) << "corner " << k;
      EXPECT_FLOAT_EQ(o.positions[k].z, c.positions[3 * k + 2]) << "corner " << k;
    }
    EXPECT_EQ(o.corners, (Corners{0, 1, 2}));  // no turn here mirrors
    EXPECT_EQ(got.info.up_axis, c.up_axis);
    EXPECT_EQ(got.info.up_from, c.from);
    EXPECT_DOUBLE_EQ(got.info.meters_per_unit, c.meters_per_unit);
    // the source's own bounds: its axes, its units
    ASSERT_TRUE(got.info.has_source_bounds);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got.info.source_min[i], (Floats{1, 2, 3})[i], 1e-5) << "axis " << i;
      EXPECT_NEAR(got.info.source_max[i], (Floats{5, 6, 3})[i], 1e-5) << "axis " << i;
    }
  }
}

// A file named t has no extension, so its axes row is looked up by an extension that the importer
// which read it lists; with no STL row the default Y up applies and the points turn.
TEST(AssimpRead, AFileToldByItsContentTakesTheAxesOfTheFormatRead) {
  // no extension: the row of an extension the importer that read it lists
  const Floats p = {1, 2, 3, 5, 2, 3, 1, 6, 3};
  const Floats y_up_turned = {1, -3, 2, 5, -3, 2, 1, -3, 6};
  const struct {
    const char* what;
    std::vector<std::pair<std::string, AxisSystem>> rows;
    Floats positions;
    char up_axis;
  } cases[] = {
      {"STL's row", {{"blend", Z_UP}, {"stl", Z_UP}}, p, 'z'},
      {"no row for STL: the default", {{"blend", Z_UP}}, y_up_turned, 'y'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("t", stl_triangle(p));
    AssimpReadInfo info;
    info.axes_by_extension = c.rows;
    PlainModel model;
    ASSERT_EQ(read_assimp_plain(dir.file("t").c_str(), &info, &model), READ_OK) << info.error;
    ASSERT_EQ(model.objects.size(), 1u);
    ASSERT_EQ(model.objects[0].positions.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(model.objects[0].positions[k].x, c.positions[3 * k]);
      EXPECT_FLOAT_EQ(model.objects[0].positions[k].y, c.positions[3 * k + 1]);
      EXPECT_FLOAT_EQ(model.objects[0].positions[k].z, c.positions[3 * k + 2]);
    }
    EXPECT_EQ(info.up_axis, c.up_axis);
  }
}

// Each mirror, a negative node scale or an FBX of the other handedness, reverses the corners, and
// two cancel; the check is that the normal from the corners as stored is (0,-1,0) every time.
// Worked unmirrored: corners (0,0,0), (1,0,0), (0,0,1) after the turn give e1 = (1,0,0), e2 =
// (0,0,1), and y = 0·0 - 1·1 = -1.
TEST(AssimpRead, MirrorsKeepFacesOutwardAfterTheTurn) {
  // facing +Z, toward a viewer in front of a Y-up model: after the turn each
  // faces -Y, toward 3D Studio's front, whatever mirrors on the way
  const Floats p = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const struct {
    const char* what;
    const char* file;
    std::string text;
    bool reversed;
  } cases[] = {
      {"glTF", "t.gltf", gltf_triangle(p), false},
      {"glTF node mirrored in x", "t.gltf", gltf_triangle(p, R"(,"scale":[-1,1,1])"), true},
      {"glTF node mirrored in y", "t.gltf", gltf_triangle(p, R"(,"scale":[1,-1,1])"), true},
      {"FBX of the other handedness", "t.fbx", fbx_triangle(p, FBX_Y_UP_LEFT, "100"), true},
      // two mirrors make none
      {"FBX of the other handedness, node mirrored in x", "t.fbx", fbx_triangle(p, FBX_Y_UP_LEFT, "100", "-1,1,1"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PlainRead got = read_plain(c.file, c.text);
    ASSERT_EQ(got.status, READ_OK) << got.info.error;
    ASSERT_EQ(got.model.objects.size(), 1u);
    const PlainObject& o = got.model.objects[0];
    ASSERT_EQ(o.corners.size(), 3u);
    EXPECT_EQ(o.corners, c.reversed ? (Corners{0, 2, 1}) : (Corners{0, 1, 2}));
    // The normal is taken from the corners in their stored order, so a wrong winding shows as y =
    // +1.
    const Vector3& a = o.positions[o.corners[0]];
    const Vector3& b = o.positions[o.corners[1]];
    const Vector3& d = o.positions[o.corners[2]];
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
    EXPECT_EQ(e1[2] * e2[0] - e1[0] * e2[2], -1.0f);  // the normal's y
    EXPECT_EQ(e1[1] * e2[2] - e1[2] * e2[1], 0.0f);
    EXPECT_EQ(e1[0] * e2[1] - e1[1] * e2[0], 0.0f);
  }
}

// Corner positions face by face: the same triangles whatever the vertex
// order of the file they came from.
std::vector<float> triangle_corners(const StoredObject& o) {
  // Corner coordinates face by face, so files that share or split vertices differently still
  // compare equal.
  std::vector<float> corners;
  for (const std::uint32_t v : o.faces) {
    corners.insert(corners.end(), o.positions.begin() + 3 * v, o.positions.begin() + 3 * v + 3);
  }
  return corners;
}

// The 3DS read is the reference; each export must give the same names and the same triangles
// corner by corner. The glTF keeps the 3DS positions and turns them in its Root node: the
// column-major matrix maps (x,y,z) to (x,z,-y), which the reader's (x,-z,y) turn undoes. Root has
// no mesh, so it adds no object.
TEST(AssimpRead, A3dsModelAndItsExportsGiveItsPositions) {
  // what an exporter from 3D Studio writes: OBJ and glb turned to Y up, or
  // the .3DS positions under a root node that turns them (assimp export)
  const std::vector<BuildObject> model = sample_model();
  std::vector<GltfMesh> meshes;
  std::string children;
  for (std::size_t i = 0; i < model.size(); ++i) {
    meshes.push_back(GltfMesh{model[i].positions, model[i].faces, {}, 4});
    children.append(i ? "," : "").append(std::to_string(i + 1));
  }
  std::string nodes =
      R"([{"name":"Root","matrix":[1,0,0,0, 0,0,-1,0, 0,1,0,0, 0,0,0,1],"children":[)" + children + "]}";
  for (std::size_t i = 0; i < model.size(); ++i) {
    nodes += R"(,{"name":")" + model[i].name + R"(","mesh":)" + std::to_string(i) + "}";
  }
  ScratchDir dir;
  dir.write("M.3DS", build_3ds(model));
  dir.write("m.obj", build_obj(model, Up::y));
  dir.write("m.glb", build_glb(model, Up::y));
  dir.write("m.gltf", gltf_text(meshes, nodes + "]", "[0]"));

  const std::string three_ds = dir.file("M.3DS");
  ConvertRequest own;
  own.path = three_ds.c_str();
  own.format = FORMAT_3DS;
  MeshStore store;
  ConvertResult result;
  ASSERT_EQ(convert_read(own, &store, &result), CONVERT_OK) << result.detail;
  const std::vector<StoredObject> want = stored_objects(store);
  ASSERT_EQ(want.size(), model.size());
  for (const char* file : {"m.obj", "m.glb", "m.gltf"}) {
    SCOPED_TRACE(file);
    const std::string path = dir.file(file);
    ASSERT_EQ(convert_read(other_format(path), &store, &result), CONVERT_OK) << result.detail;
    const std::vector<StoredObject> got = stored_objects(store);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(got[i].name, want[i].name);
      const std::vector<float> g = triangle_corners(got[i]), w = triangle_corners(want[i]);
      ASSERT_EQ(g.size(), w.size());
      // EXPECT_FLOAT_EQ allows 4 ULPs, which covers rounding in the turns.
      for (std::size_t k = 0; k < g.size(); ++k) EXPECT_FLOAT_EQ(g[k], w[k]) << "coordinate " << k;
    }
  }
}

// Real files of the assimp-testmodels package.
const char* const MODELS = "/usr/share/assimp/models";

// Expected status and, after the read, the store's object count, total vertices, total faces and
// texture flag.
struct RealCase {
  const char* file;
  ConvertStatus status;
  int objects, vertices, faces, textured;
};

// A model over the size limit reports CONVERT_ERR_TOO_LARGE with its objects left in the store to
// count: 84657 vertices and 121496 faces, both past 65535. The STL spider has 3956 vertices for
// 1368 faces because corners join only where facet normals agree.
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
    // Objects counted by walking the list.
    for (const MeshObject* o = store.object_list; o != nullptr; o = o->next) ++objects;
    EXPECT_EQ(objects, c.objects);
    EXPECT_EQ(mesh_total_vertices(&store), c.vertices);
    EXPECT_EQ(mesh_total_faces(&store), c.faces);
    EXPECT_EQ(result.has_texture_coords, c.textured);
  }
}

// Bounds of every position, x, y, z lowest then highest.
std::array<double, 6> bounds_of(const PlainModel& model) {
  // Starts at infinities, so an empty model leaves them as they are.
  std::array<double, 6> b = {INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
  for (const PlainObject& o : model.objects) {
    for (const Vector3& p : o.positions) {
      const double v[3] = {p.x, p.y, p.z};
      for (int i = 0; i < 3; ++i) {
        b[i] = std::min(b[i], v[i]);
        b[3 + i] = std::max(b[3 + i], v[i]);
      }
    }
  }
  return b;
}

// The spider's bounds match between OBJ and FBX only because the FBX's centimeters are scaled by
// 0.01. The tolerance is relative for bounds above 1 and 1e-5 below.
TEST(AssimpReal, FilesComeOutZUpInMeters) {
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // the spider as OBJ (no unit: as it is) and as FBX in centimeters: one size
  const std::array<double, 6> spider = {-92.6552353, -86.6912003, -42.2338257, 57.9362183, 106.6912, 37.503952};
  const struct {
    const char* file;
    char up_axis;
    AssimpUpFrom from;
    double meters_per_unit;
    std::array<double, 6> bounds;
  } cases[] = {
      {"OBJ/spider.obj", 'y', AssimpUpFrom::format, 1, spider},
      {"FBX/spider.fbx", 'y', AssimpUpFrom::file, 0.01, spider},
      // Y_UP in centimeters: the duck stands on the ground, its height along Z
      {"Collada/duck.dae",
       'y',
       AssimpUpFrom::file,
       0.01,
       {-0.692984998, -0.539251983, 0.0992936939, 0.961798966, 0.613282025, 1.63969994}},
      // Z_UP in inches: not turned
      {"Collada/teapot_instancenodes.DAE",
       'z',
       AssimpUpFrom::file,
       0.0254,
       {-4.8236084, -1.0402534, 0, 1.79885781, 1.23689818, 1.74163723}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    AssimpReadInfo info;
    PlainModel model;
    ASSERT_EQ(read_assimp_plain((std::string(MODELS) + "/" + c.file).c_str(), &info, &model), READ_OK) << info.error;
    EXPECT_EQ(info.up_axis, c.up_axis);
    EXPECT_EQ(info.up_from, c.from);
    EXPECT_DOUBLE_EQ(info.meters_per_unit, c.meters_per_unit);
    EXPECT_TRUE(info.has_source_bounds);
    const std::array<double, 6> got = bounds_of(model);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(got[i], c.bounds[i], 1e-5 * std::max(1.0, std::fabs(c.bounds[i]))) << "bound " << i;
    }
  }
}

// Every file of the invalid folder but the two excluded, plus the listed glTF and point-cloud
// files, must fail to read with a reason and leave the store empty; stderr is captured over all
// reads and must stay empty without verbose.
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
        "glTF2/wrongTypes/badExtension.gltf", "glTF2/wrongTypes/badNumber.gltf", "glTF2/wrongTypes/badObject.gltf",
        "glTF2/wrongTypes/badString.gltf", "glTF2/wrongTypes/badUint.gltf", "glTF2/SchemaFailures/sceneWrongType.gltf",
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
  EXPECT_EQ(
      convert_read(other_format(std::string(MODELS) + "/glTF2/IndexOutOfRange/IndexOutOfRange.gltf"), &store, &result),
      CONVERT_OK);
  // 11 faces remain once the one out-of-range triangle is dropped.
  EXPECT_EQ(mesh_total_faces(&store), 11);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
