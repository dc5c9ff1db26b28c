// qzmtool convert on formats of the model import library: the same triangles
// give qzm's bytes, real files of many formats convert, broken ones fail alone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assimp/gltf_fixture.h"
#include "model_builder.h"
#include "tool_support.h"

namespace {

#ifdef QZM_WITH_ASSIMP

const char* const MODELS = "/usr/share/assimp/models";

bool have_test_models() { return std::filesystem::is_directory(MODELS); }

TEST(ToolOtherFormats, AGltfSceneGivesTheBytesOfTheSame3dsModel) {
  BuildObject tile{
      "Tile", {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, {0, 1, 2, 0, 2, 3}, {0, 0, 0.5f, 0, 0.5f, 0.75f, 0, 0.75f}};
  // texture coordinates that survive glTF's v = 1 - v twice exactly
  BuildObject ball = make_sphere("Ball", 5, 7, 3.0f, false);
  translate_object(ball, 9, 1, 2);
  const std::vector<BuildObject> model = {tile, ball};
  std::vector<GltfMesh> meshes;
  for (const BuildObject& object : model) {
    GltfMesh mesh{y_up_positions(object.positions), object.faces, object.uvs, 4};           // glTF is Y up
    for (std::size_t k = 1; k < mesh.uvs.size(); k += 2) mesh.uvs[k] = 1.0f - mesh.uvs[k];  // glTF's v is from the top
    meshes.push_back(mesh);
  }
  ScratchDir dir;
  dir.write("M.3DS", build_3ds(model));
  dir.write("m.gltf", gltf_text(meshes, "[{\"name\":\"Tile\",\"mesh\":0},{\"name\":\"Ball\",\"mesh\":1}]", "[0,1]"));
  ASSERT_EQ(run_qzm(dir.path(), {"M.3DS", "-c", "-s500"}).status, 0);
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--center", "--scale", "500", "m.gltf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hex_string(dir.read("m.qzm")), hex_string(dir.read("M.QZM")));
}

TEST(ToolOtherFormats, AnObjWithLinesAndAPentagonWarnsOfWhatItDrops) {
  ScratchDir dir;
  dir.write("shape.obj", std::string("v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\n"
                                     "f 1 2 3 4 5\nl 1 3\nl 2 4\np 5\n"));
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--json", "shape.obj"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "shape.obj: warning: 1 point and 2 lines dropped; only triangles are kept\n");
  EXPECT_NE(r.out.find("\"vertices\": 5, \"faces\": 3, "), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("shape.qzm").size(), 9u + 12 * 5 + 12 * 3);
}

// The grid warning suggests --scale auto only where that gives another
// scale, and never a scale of 0; what was dropped is named in its number.
TEST(ToolOtherFormats, WarningsNameOnlyWhatHappened) {
  ScratchDir dir;
  // a coordinate past the 16-bit range at scale 1, and a small face that loses its area
  dir.write("huge.obj", std::string("v 0 0 0\nv 100000 0 0\nv 0 1 0\nv 0.1 0.1 0\nv 0.2 0.1 0\nv 0.1 0.2 0\n"
                                    "f 1 2 3\nf 4 5 6\n"));
  dir.write("line.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nf 1 2 3\nl 1 4\n"));
  const std::string no_scale_fits =
      "huge.obj: warning: 1 of 2 faces lost their area on the 16-bit grid at scale 1; no scale fits: a coordinate "
      "is beyond the 16-bit range even at scale 1\n"
      "huge.obj: warning: some coordinates were clipped to the 16-bit range (-32767..32767)\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"huge.obj"}, no_scale_fits},
      {{"--scale", "auto", "huge.obj"}, no_scale_fits},
      {{"line.obj"}, "line.obj: warning: 1 line dropped; only triangles are kept\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"convert", "-q", "-o", "out.qzm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
  // the note of an auto scale where none fits
  const RunResult noted = run_qzmtool(dir.path(), {"convert", "--scale", "auto", "huge.obj", "-o", "out.qzm"});
  EXPECT_NE(noted.err.find("huge.obj: note: scale 1; no scale fits: a coordinate is beyond the 16-bit range even at "
                           "scale 1 (--scale auto)\n"),
            std::string::npos)
      << noted.err;

  if (!have_test_models()) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const std::string cinema = std::string(MODELS) + "/Collada/Cinema4D.dae";
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--scale", "auto", cinema, "-o", "out.qzm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, cinema +
                       ": warning: 28 of 1296 faces lost their area on the 16-bit grid at scale 104, already "
                       "the largest that fits\n");
}

#ifdef QZM_WITH_MESHOPT
// A face budget is a promise: where the topology-keeping simplifier stops
// above it, the sloppy one finishes, and the note and the JSON say so.
TEST(ToolOtherFormats, MaxFacesIsKeptOnARealModelOfManyParts) {
  if (!have_test_models()) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const std::string engine = std::string(MODELS) + "/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
  ScratchDir dir;
  for (const int budget : {1000, 100}) {
    SCOPED_TRACE(budget);
    const RunResult r = run_qzmtool(
        dir.path(), {"convert", "--json", "--fit", "--max-faces", std::to_string(budget), engine, "-o", "lod.qzm"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes bytes = dir.read("lod.qzm");
    ASSERT_GE(bytes.size(), 9u);
    const std::size_t vertices = bytes[5] | (bytes[6] << 8);
    const std::size_t at = 7 + 6 * vertices;
    ASSERT_GE(bytes.size(), at + 2);
    EXPECT_LE(static_cast<int>(bytes[at] | (bytes[at + 1] << 8)), budget);
    EXPECT_NE(r.err.find("the sloppy one finished"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"faces_before\": 121496"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"simplifier\": \"sloppy\""), std::string::npos) << r.out;
  }
}

// A budget under the fewest faces simplifying leaves is refused by name: no
// empty model, and nothing over the promise.
TEST(ToolOtherFormats, MaxFacesUnderWhatABoxCanComeToIsRefused) {
  if (!have_test_models()) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const std::string box = std::string(MODELS) + "/OBJ/box.obj";  // 12 faces on 8 corners
  struct Case {
    bool flat;  // --crease 0: corners of its own for each face, which lock the topology pass
    const char* budget;
    const char* error;  // nullptr: converts within the budget
  };
  const Case cases[] = {
      {false, "6", nullptr},
      {false, "1", "error: the face budget --max-faces 1 cannot be kept: simplifying leaves no fewer than 2 faces\n"},
      {true, "11", "error: the face budget --max-faces 11 cannot be kept: simplifying leaves no fewer than 12 faces\n"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.budget) + (c.flat ? " flat" : ""));
    std::vector<std::string> args{"convert", "-q", "--fit", "--max-faces", c.budget, box, "-o", "lod.qzm"};
    if (c.flat) args.insert(args.begin() + 1, {"--crease", "0"});
    const RunResult r = run_qzmtool(dir.path(), args);
    if (c.error != nullptr) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      EXPECT_FALSE(dir.exists("lod.qzm"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes bytes = dir.read("lod.qzm");
    ASSERT_GE(bytes.size(), 9u);
    const std::size_t at = 7 + 6 * (bytes[5] | (bytes[6] << 8));
    ASSERT_GE(bytes.size(), at + 2);
    const int faces = bytes[at] | (bytes[at + 1] << 8);
    EXPECT_GT(faces, 0);
    EXPECT_LE(faces, std::stoi(c.budget));
    std::filesystem::remove(dir.file("lod.qzm"));
  }
}
#endif

// One model of each format the package has; each converts to a file qzmtool
// info finds valid.
TEST(ToolOtherFormats, RealFilesOfEveryCommonFormatConvert) {
  if (!have_test_models()) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const char* const files[] = {"glTF2/BoxTextured-glTF/BoxTextured.gltf",
                               "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
                               "OBJ/spider.obj",
                               "PLY/cube.ply",
                               "STL/Spider_binary.stl",
                               "STL/Spider_ascii.stl",
                               "FBX/box.fbx",
                               "Collada/duck.dae"};
  ScratchDir dir;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", std::string(MODELS) + "/" + file, "-o", "out.qzm"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_qzmtool(dir.path(), {"info", "out.qzm"}).status, 0);
    std::filesystem::remove(dir.file("out.qzm"));
  }
}

// The package's invalid files and broken glTF documents in one batch: each
// ends with its own error line and no output, and the good file among them
// converts.
TEST(ToolOtherFormats, BrokenFilesFailAloneWithoutOutput) {
  if (!have_test_models()) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  ScratchDir dir;
  std::vector<std::string> inputs;
  auto take = [&](const std::string& file, const std::string& as) {
    std::filesystem::copy_file(std::string(MODELS) + "/" + file, dir.file(as));
    inputs.push_back(as);
  };
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MODELS) + "/invalid")) {
    const std::string name = entry.path().filename().string();
    // malformed2.obj is read (an unknown material is no error), empty.3ds is
    // an empty model to qzm's reader as to qzm, readme.txt is no model
    if (name == "malformed2.obj" || name == "empty.3ds" || name == "readme.txt") continue;
#ifdef QZM_SANITIZED
    if (name == "OutOfMemory.off") continue;  // no memory limit under the sanitizers
#endif
    const std::string extension = entry.path().extension().string();
    take("invalid/" + name, entry.path().stem().string() + "-" + extension.substr(1) + extension);
  }
  for (const char* broken : {"MissingBin/BoxTextured.gltf", "RecursiveNodes/RecursiveNodes.gltf",
                             "IndexOutOfRange/AllIndicesOutOfRange.gltf", "wrongTypes/badArray.gltf",
                             "wrongTypes/badNumber.gltf", "wrongTypes/badString.gltf"}) {
    take(std::string("glTF2/") + broken, std::filesystem::path(broken).stem().string() + ".gltf");
  }
  const std::size_t broken_count = inputs.size();
  dir.write("good.3ds", build_3ds(sample_model()));
  inputs.push_back("good.3ds");
  std::vector<std::string> args = {"convert", "-q", "-j", "2", "--memory-limit", "1024", "--timeout", "60"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const RunResult r = run_qzmtool(dir.path(), args);
  EXPECT_EQ(r.status, 1);
  for (std::size_t i = 0; i < broken_count; ++i) {
    const std::string stem = std::filesystem::path(inputs[i]).stem().string();
    EXPECT_NE(r.err.find(inputs[i] + ": error: "), std::string::npos) << inputs[i] << "\n" << r.err;
    EXPECT_FALSE(dir.exists(stem + ".qzm")) << stem;
  }
  EXPECT_EQ(lines_of(r.err).size(), broken_count) << r.err;
  EXPECT_TRUE(dir.exists("good.qzm"));
}

#else

TEST(ToolOtherFormats, WithoutTheImportLibraryOtherFormatsAreUnknown) {
  ScratchDir dir;
  dir.write("shape.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "shape.obj"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "shape.obj: error: unknown format '.obj' (see qzmtool formats)\n");
}

#endif

}  // namespace
