// qzmtool convert gives what other viewers show: Z up, a scale that keeps the
// model, texture pairs in their tile, and a clear word for what it cannot
// keep (nothing to convert, faces flattened by the 16-bit grid).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"
#include "tool_support.h"

namespace {

#ifdef QZM_WITH_ASSIMP

const char* const MODELS = "/usr/share/assimp/models";

struct Qzm {
  std::size_t vertices = 0;
  std::size_t faces = 0;
  std::vector<int> positions;  // x, y, z per vertex
  std::vector<int> texture;    // six bytes per face
};

int s16(const Bytes& b, std::size_t at) {
  const int v = b[at] | (b[at + 1] << 8);
  return v >= 0x8000 ? v - 0x10000 : v;
}

Qzm parse_qzm(const Bytes& b) {
  Qzm q;
  q.vertices = static_cast<std::size_t>(b[5] | (b[6] << 8));
  for (std::size_t i = 0; i < 3 * q.vertices; ++i) q.positions.push_back(s16(b, 7 + 2 * i));
  const std::size_t faces_at = 7 + 6 * q.vertices;
  q.faces = static_cast<std::size_t>(b[faces_at] | (b[faces_at + 1] << 8));
  const std::size_t texture_at = faces_at + 2 + 6 * q.faces + 6 * q.faces + 6 * q.vertices;
  for (std::size_t i = texture_at; i < b.size(); ++i) q.texture.push_back(b[i]);
  return q;
}

// The extent of the positions along each axis.
std::vector<int> extent(const Qzm& q) {
  std::vector<int> low(3, 1 << 20), high(3, -(1 << 20));
  for (std::size_t i = 0; i < q.positions.size(); ++i) {
    low[i % 3] = std::min(low[i % 3], q.positions[i]);
    high[i % 3] = std::max(high[i % 3], q.positions[i]);
  }
  return {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
}

const char* const QUAD_OBJ =
    "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\n"
    "vt 2 0\nvt 3 0\nvt 3 1\nvt 2 1\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

TEST(ToolFaithful, NothingToConvertIsAnError) {
  ScratchDir dir;
  dir.write("points.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\np 2\np 3\n"));
  dir.write("empty.3ds", build_3ds({}));
  for (const char* input : {"points.obj", "empty.3ds"}) {
    SCOPED_TRACE(input);
    const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", input, "-o", "out.qzm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(input) + ": error: no triangles in the file"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("out.qzm"));
  }
  // qzm itself keeps writing the empty model
  EXPECT_EQ(run_qzm(dir.path(), {"empty.3ds", "EMPTY.QZM"}).status, 0);
  EXPECT_EQ(dir.read("EMPTY.QZM").size(), 9u);
}

TEST(ToolFaithful, TexturePairsMoveByWholeTilesOrAreClampedWithAWord) {
  ScratchDir dir;
  dir.write("tiled.obj", std::string(QUAD_OBJ));
  std::string spanning = QUAD_OBJ;
  spanning.replace(spanning.find("vt 3 0\nvt 3 1"), 13, "vt 5 0\nvt 5 1");
  dir.write("spanning.obj", spanning);
  const RunResult tiled = run_qzmtool(dir.path(), {"convert", "-q", "--json", "tiled.obj"});
  ASSERT_EQ(tiled.status, 0) << tiled.err;
  EXPECT_EQ(tiled.err, "");
  // u 2..3 is the texture's tile 0..1 again: bytes 0 and 255, not 2 and 3 modulo 256
  const Qzm q = parse_qzm(dir.read("tiled.qzm"));
  ASSERT_EQ(q.texture.size(), 12u);
  for (std::size_t i = 0; i < q.texture.size(); i += 2) {
    EXPECT_TRUE(q.texture[i] == 0 || q.texture[i] == 255) << i << ": " << q.texture[i];
  }
  EXPECT_NE(tiled.out.find("\"texture_tiles\": {\"faces_moved\": 2, \"faces_clamped\": 0}"), std::string::npos)
      << tiled.out;
  const RunResult spans = run_qzmtool(dir.path(), {"convert", "-q", "spanning.obj"});
  EXPECT_EQ(spans.status, 0);
  EXPECT_EQ(spans.err,
            "spanning.obj: warning: 2 faces span more than one texture tile; their texture coordinates were "
            "clamped to 0..1\n");
}

TEST(ToolFaithful, UpAxisCanBeSaid) {
  ScratchDir dir;
  // a quad standing in x and y: lying down once a Y-up source is turned
  dir.write("wall.obj", std::string("v 0 0 0\nv 100 0 0\nv 100 50 0\nv 0 50 0\nf 1 2 3 4\n"));
  struct Case {
    const char* up;
    std::vector<int> extent;
  };
  const Case cases[] = {
      {nullptr, {100, 0, 50}},  // OBJ is taken as Y up
      {"y", {100, 0, 50}},
      {"z", {100, 50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.up != nullptr ? c.up : "default");
    std::vector<std::string> args{"convert", "-q", "wall.obj", "-o", "wall.qzm"};
    if (c.up != nullptr) args.insert(args.end(), {"--up", c.up});
    ASSERT_EQ(run_qzmtool(dir.path(), args).status, 0);
    EXPECT_EQ(extent(parse_qzm(dir.read("wall.qzm"))), c.extent);
  }
  const RunResult wrong = run_qzmtool(dir.path(), {"convert", "wall.obj", "--up", "x"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--up takes y or z, not 'x'"), std::string::npos) << wrong.err;
}

// --forward turns the model about Z after its up axis, so that its front
// faces -Y: exactly, for 3D Studio's files and other formats alike.
TEST(ToolFaithful, FrontCanBeSaidAndTurnsAboutZ) {
  ScratchDir dir;
  // a Y-up OBJ triangle, and a 3D Studio sphere off the origin
  dir.write("t.obj", std::string("v 1 2 3\nv 5 2 3\nv 1 6 3\nf 1 2 3\n"));
  BuildObject sphere = make_sphere("S", 8, 8, 50.0f, false);
  translate_object(sphere, 300.0f, -40.0f, 20.0f);
  dir.write("s.3ds", build_3ds({sphere}));
  ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "t.obj", "-o", "t.qzm"}).status, 0);
  ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "s.3ds", "-o", "s.qzm"}).status, 0);
  EXPECT_EQ(parse_qzm(dir.read("t.qzm")).positions, (std::vector<int>{1, -3, 2, 5, -3, 2, 1, -3, 6}));
  // qzm's bytes, which the default keeps
  ASSERT_EQ(run_qzm(dir.path(), {"s.3ds", "BYQZM.QZM"}).status, 0);
  EXPECT_EQ(dir.read("s.qzm"), dir.read("BYQZM.QZM"));
  const struct {
    const char* forward;
    int x[2], y[2];  // the new x and y: which old coordinate (0 x, 1 y) and its sign
  } cases[] = {
      {"-y", {0, 1}, {1, 1}},
      {"+y", {0, -1}, {1, -1}},  // (-x, -y, z)
      {"-x", {1, -1}, {0, 1}},   // (-y, x, z)
      {"+x", {1, 1}, {0, -1}},   // (y, -x, z)
  };
  for (const char* input : {"t", "s"}) {
    const std::vector<int> before = parse_qzm(dir.read(std::string(input) + ".qzm")).positions;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(input) + " " + c.forward);
      const RunResult r =
          run_qzmtool(dir.path(), {"convert", "-q", std::string(input) + (input[0] == 't' ? ".obj" : ".3ds"),
                                   "--forward", c.forward, "-o", "turned.qzm"});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<int> after = parse_qzm(dir.read("turned.qzm")).positions;
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t v = 0; v < before.size(); v += 3) {
        EXPECT_EQ(after[v], c.x[1] * before[v + static_cast<std::size_t>(c.x[0])]) << "vertex " << v / 3;
        EXPECT_EQ(after[v + 1], c.y[1] * before[v + static_cast<std::size_t>(c.y[0])]) << "vertex " << v / 3;
        EXPECT_EQ(after[v + 2], before[v + 2]) << "vertex " << v / 3;
      }
      if (std::string(c.forward) == "-y") {
        EXPECT_EQ(dir.read("turned.qzm"), dir.read(std::string(input) + ".qzm"));
      }
    }
  }
}

TEST(ToolFaithful, ScaleAutoKeepsTheDuckThatTheDefaultFlattens) {
  const std::string duck = std::string(MODELS) + "/Collada/duck.dae";
  if (!std::filesystem::exists(duck)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  ScratchDir dir;
  const RunResult plain = run_qzmtool(dir.path(), {"convert", "-q", duck, "-o", "plain.qzm"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.err.find("faces lost their area on the 16-bit grid at scale 1; the largest scale that fits is "),
            std::string::npos)
      << plain.err;
  const RunResult fitted = run_qzmtool(dir.path(), {"convert", "--json", "--scale", "auto", duck, "-o", "auto.qzm"});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_EQ(fitted.err.find(": warning:"), std::string::npos) << fitted.err;
  EXPECT_NE(fitted.err.find("note: scale "), std::string::npos) << fitted.err;
  EXPECT_NE(fitted.out.find("\"faces_lost_area\": 0}"), std::string::npos) << fitted.out;
  // upright and using the range: its height is along Z and something reaches the edge
  const Qzm q = parse_qzm(dir.read("auto.qzm"));
  const std::vector<int> size = extent(q);
  EXPECT_GT(size[2], size[1]);
  int largest = 0;
  for (const int p : q.positions) largest = std::max(largest, std::abs(p));
  EXPECT_GT(largest, 16384);
  EXPECT_LE(largest, 32767);
}

// info on another format says how the source was taken: its up axis and
// unit, its bounds in its own units, and what the default scale would lose.
TEST(ToolFaithful, InfoSaysHowTheSourceWasTaken) {
  const std::string spider = std::string(MODELS) + "/FBX/spider.fbx";
  if (!std::filesystem::exists(spider)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  ScratchDir dir;
  const RunResult r = run_qzmtool(dir.path(), {"info", spider});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("source: y up (as the file declares), 0.01 m per unit, turned to Z up in meters\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("source bounds (its own units): x -9265.5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("at the default scale 1: "), std::string::npos) << r.out;
}

#ifdef QZM_WITH_MESHOPT
// Every level of detail of one model shares one origin: the centre is the
// source model's, taken before fitting.
TEST(ToolFaithful, LevelsOfDetailShareTheirCentre) {
  BuildObject a = make_sphere("A", 150, 150, 50.0f, false);
  translate_object(a, 300.0f, -40.0f, 20.0f);
  BuildObject b = make_sphere("B", 150, 150, 20.0f, false);
  translate_object(b, 420.0f, -40.0f, 20.0f);
  ScratchDir dir;
  dir.write("big.3ds", build_3ds({a, b}));
  std::vector<std::vector<int>> centres;
  for (const char* budget : {"", "5000", "500"}) {
    std::vector<std::string> args{"convert", "-q", "--fit", "--center", "big.3ds", "-o", "lod.qzm"};
    if (*budget != '\0') args.insert(args.end(), {"--max-faces", budget});
    ASSERT_EQ(run_qzmtool(dir.path(), args).status, 0);
    const Qzm q = parse_qzm(dir.read("lod.qzm"));
    std::vector<int> low(3, 1 << 20);
    for (std::size_t i = 0; i < q.positions.size(); ++i) low[i % 3] = std::min(low[i % 3], q.positions[i]);
    centres.push_back(low);
  }
  // the simplified spheres keep their extremes within a unit or two
  for (std::size_t i = 1; i < centres.size(); ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(centres[i][k], centres[0][k], 3) << i << " axis " << k;
  }
}
#endif

#endif

}  // namespace
