// Hard edges in qzmtool convert: vertices split by .3DS smoothing groups or
// by crease angle, and nothing changed without those options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model_builder.h"
#include "tool_support.h"

namespace {

// A box of 8 shared corners and 12 faces, two per side, wound outwards;
// the faces of side s are 2s and 2s + 1.
const std::vector<float> BOX_POSITIONS = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                          -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
const std::vector<std::uint16_t> BOX_FACES = {0, 2, 1, 0, 3, 2,   // bottom
                                              4, 5, 6, 4, 6, 7,   // top
                                              0, 1, 5, 0, 5, 4,   // front
                                              2, 3, 7, 2, 7, 6,   // back
                                              0, 4, 7, 0, 7, 3,   // left
                                              1, 2, 6, 1, 6, 5};  // right

// A .3DS file of one mesh; masks (one per face) go into a group chunk after
// the face entries, none when empty; group_bytes overrides its length.
Bytes mesh_3ds(const std::vector<float>& positions, const std::vector<std::uint16_t>& faces,
               const std::vector<std::uint32_t>& masks, int group_bytes = -1) {
  Bytes points;
  put_u16le(points, static_cast<std::uint16_t>(positions.size() / 3));
  for (const float p : positions) put_f32le(points, p);
  Bytes face_array;
  put_u16le(face_array, static_cast<std::uint16_t>(faces.size() / 3));
  for (std::size_t i = 0; i < faces.size(); i += 3) {
    for (int k = 0; k < 3; ++k) put_u16le(face_array, faces[i + k]);
    put_u16le(face_array, 7);
  }
  if (!masks.empty()) {
    Bytes groups;
    for (const std::uint32_t mask : masks) put_u32le(groups, mask);
    if (group_bytes >= 0) groups.resize(static_cast<std::size_t>(group_bytes));
    append_chunk(face_array, 0x4150, groups);
  }
  Bytes mesh;
  append_chunk(mesh, 0x4110, points);
  append_chunk(mesh, 0x4120, face_array);
  Bytes named = {'B', 'O', 'X', 0};
  append_chunk(named, 0x4100, mesh);
  Bytes editor;
  append_chunk(editor, 0x4000, named);
  Bytes main_chunk;
  append_chunk(main_chunk, 0x3D3D, editor);
  Bytes file;
  append_chunk(file, 0x4D4D, main_chunk);
  return file;
}

std::vector<std::uint32_t> box_masks(std::uint32_t side0, std::uint32_t side1, std::uint32_t side2, std::uint32_t side3,
                                     std::uint32_t side4, std::uint32_t side5) {
  std::vector<std::uint32_t> masks;
  for (const std::uint32_t m : {side0, side1, side2, side3, side4, side5}) masks.insert(masks.end(), {m, m});
  return masks;
}

struct Qzm {
  std::uint16_t vertices = 0;
  std::uint16_t faces = 0;
  std::vector<std::uint16_t> corners;
  std::vector<std::int16_t> face_normals;
  std::vector<std::int16_t> vertex_normals;
};

Qzm parse(const Bytes& b) {
  auto u16 = [&b](std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); };
  Qzm q;
  q.vertices = u16(5);
  std::size_t at = 7 + 6u * q.vertices;
  q.faces = u16(at);
  at += 2;
  for (std::size_t i = 0; i < 3u * q.faces; ++i, at += 2) q.corners.push_back(u16(at));
  for (std::size_t i = 0; i < 3u * q.faces; ++i, at += 2) q.face_normals.push_back(static_cast<std::int16_t>(u16(at)));
  for (std::size_t i = 0; i < 3u * q.vertices; ++i, at += 2) {
    q.vertex_normals.push_back(static_cast<std::int16_t>(u16(at)));
  }
  return q;
}

// Whether every corner's vertex normal equals its face's normal: flat shading.
bool flat(const Qzm& q) {
  for (std::size_t f = 0; f < q.faces; ++f) {
    for (int k = 0; k < 3; ++k) {
      const std::size_t v = q.corners[3 * f + k];
      for (int c = 0; c < 3; ++c) {
        if (q.vertex_normals[3 * v + c] != q.face_normals[3 * f + c]) return false;
      }
    }
  }
  return true;
}

Bytes convert(const ScratchDir& dir, const std::string& input, std::vector<std::string> options) {
  std::vector<std::string> args = {"convert", "-q", input, "-o", "out.qzm"};
  args.insert(args.end(), options.begin(), options.end());
  const RunResult r = run_qzmtool(dir.path(), args);
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read("out.qzm");
}

TEST(ToolHardEdges, SmoothingGroupsSplitTheBoxAsItsMasksSay) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> masks;
    std::uint16_t vertices;
    bool flat;
  } cases[] = {
      {"a group on each side", box_masks(1, 2, 4, 8, 16, 32), 24, true},
      // at each corner the side facing y shares a bit with the other two, which share none
      {"groups that chain across sides: one set", box_masks(2, 2, 3, 3, 1, 1), 8, false},
      {"mask 0: every face alone", std::vector<std::uint32_t>(12, 0), 36, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("BOX.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, c.masks));
    const Qzm q = parse(convert(dir, "BOX.3DS", {"--smoothing-groups"}));
    EXPECT_EQ(q.vertices, c.vertices);
    EXPECT_EQ(q.faces, 12);
    EXPECT_EQ(flat(q), c.flat);
  }
}

// One group on every face, or no group chunk at all, changes nothing; so do
// --crease 180 and the options left off; --crease 0 is the six groups' split.
TEST(ToolHardEdges, OneGroupAndWideCreasesGiveQzmsBytes) {
  ScratchDir dir;
  dir.write("ONE.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, std::vector<std::uint32_t>(12, 1)));
  dir.write("NONE.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, {}));
  dir.write("SIX.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, box_masks(1, 2, 4, 8, 16, 32)));
  ASSERT_EQ(run_qzm(dir.path(), {"ONE.3DS", "QZM.QZM"}).status, 0);
  const Bytes qzm = dir.read("QZM.QZM");
  EXPECT_EQ(convert(dir, "ONE.3DS", {"--smoothing-groups"}), qzm);
  EXPECT_EQ(convert(dir, "NONE.3DS", {"--smoothing-groups"}), qzm);
  EXPECT_EQ(convert(dir, "SIX.3DS", {"--crease", "180"}), qzm);
  EXPECT_EQ(convert(dir, "SIX.3DS", {}), qzm);
  const Bytes six_groups = convert(dir, "SIX.3DS", {"--smoothing-groups"});
  EXPECT_EQ(convert(dir, "SIX.3DS", {"--crease", "0"}), six_groups);
  EXPECT_EQ(convert(dir, "SIX.3DS", {"--crease", "89"}), six_groups);
  EXPECT_EQ(convert(dir, "SIX.3DS", {"--crease", "91"}), qzm);
}

// The box as OBJ, Z up as the 3DS box stands, with a line of its own before
// each side's two faces (a smoothing group, or nothing).
std::string box_obj(const std::vector<std::string>& before_side) {
  std::string text = "o BOX\n";
  for (std::size_t v = 0; v < BOX_POSITIONS.size(); v += 3) {
    text += "v " + std::to_string(BOX_POSITIONS[v]) + " " + std::to_string(BOX_POSITIONS[v + 1]) + " " +
            std::to_string(BOX_POSITIONS[v + 2]) + "\n";
  }
  for (std::size_t f = 0; f < BOX_FACES.size() / 3; ++f) {
    if (f % 2 == 0 && !before_side[f / 2].empty()) text += before_side[f / 2] + "\n";
    text += "f " + std::to_string(BOX_FACES[3 * f] + 1) + " " + std::to_string(BOX_FACES[3 * f + 1] + 1) + " " +
            std::to_string(BOX_FACES[3 * f + 2] + 1) + "\n";
  }
  return text;
}

// An OBJ's smoothing groups split its vertices as a .3DS file's do: a group
// per side is the crease-0 split, `s off` leaves a face alone, and a file
// without groups is one group, with a note and no warning.
TEST(ToolHardEdges, ObjSmoothingGroupsSplitAsThe3dsOnesDo) {
  ScratchDir dir;
  dir.write("SIX.obj", box_obj({"s 1", "s 2", "s 3", "s 4", "s 5", "s 6"}));
  dir.write("OFF.obj", box_obj({"s 1", "s off", "", "", "", ""}));
  dir.write("NONE.obj", box_obj({"", "", "", "", "", ""}));
  const Bytes plain = convert(dir, "NONE.obj", {"--up", "z"});
  const Bytes six_groups = convert(dir, "SIX.obj", {"--up", "z", "--smoothing-groups"});
  EXPECT_EQ(parse(six_groups).vertices, 24);
  EXPECT_TRUE(flat(parse(six_groups)));
  EXPECT_EQ(convert(dir, "SIX.obj", {"--up", "z", "--crease", "0"}), six_groups);
  EXPECT_EQ(convert(dir, "SIX.obj", {"--up", "z"}), plain);
  // the bottom's two faces share its four corners, the ten others stand alone
  EXPECT_EQ(parse(convert(dir, "OFF.obj", {"--up", "z", "--smoothing-groups"})).vertices, 4 + 30);
  EXPECT_EQ(convert(dir, "NONE.obj", {"--up", "z", "--smoothing-groups"}), plain);
  const RunResult none = run_qzmtool(dir.path(), {"convert", "--smoothing-groups", "NONE.obj", "-o", "N.qzm"});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.err.find("\nNONE.obj: note: no smoothing groups in the file: all faces are one group\n"),
            std::string::npos)
      << none.err;
  EXPECT_NE(none.err.find(" 0 with warnings"), std::string::npos) << none.err;
}

TEST(ToolHardEdges, AFanWhoseMasksChainStaysWhole) {
  // three faces around vertex 0 with masks 1, 3, 2: one set through the middle face
  const std::vector<float> fan = {0, 0, 0, 1, 0, 0, 1, 1, 0.5f, 0, 1, 1, -1, 1, 0.5f};
  const std::vector<std::uint16_t> faces = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  ScratchDir dir;
  dir.write("CHAIN.3DS", mesh_3ds(fan, faces, {1, 3, 2}));
  dir.write("APART.3DS", mesh_3ds(fan, faces, {1, 4, 2}));
  ASSERT_EQ(run_qzm(dir.path(), {"CHAIN.3DS", "QZM.QZM"}).status, 0);
  EXPECT_EQ(convert(dir, "CHAIN.3DS", {"--smoothing-groups"}), dir.read("QZM.QZM"));
  // apart: vertex 0 in three sets, vertices 2 and 3 in two each
  EXPECT_EQ(parse(convert(dir, "APART.3DS", {"--smoothing-groups"})).vertices, 5 + 2 + 1 + 1);
}

TEST(ToolHardEdges, AGroupChunkOfTheWrongSizeIsAMalformedFile) {
  ScratchDir dir;
  dir.write("BAD.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, std::vector<std::uint32_t>(12, 1), 44));
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--smoothing-groups", "BAD.3DS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "BAD.3DS: error: malformed or cut short\n");
  EXPECT_FALSE(dir.exists("BAD.qzm"));
  // qzm, and convert without the option, pass over the chunk
  EXPECT_EQ(run_qzm(dir.path(), {"BAD.3DS"}).status, 0);
  EXPECT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "BAD.3DS"}).status, 0);
  const RunResult info = run_qzmtool(dir.path(), {"info", "BAD.3DS"});
  EXPECT_NE(info.out.find("smoothing groups: 0 distinct in 1 chunks, 0 faces in none; 1 malformed chunks"),
            std::string::npos)
      << info.out;
}

TEST(ToolHardEdges, InfoCountsTheGroups) {
  ScratchDir dir;
  std::vector<std::uint32_t> masks = box_masks(1, 2, 4, 8, 16, 1u << 31);
  masks[0] = 0;
  dir.write("BOX.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, masks));
  dir.write("PLAIN.3DS", mesh_3ds(BOX_POSITIONS, BOX_FACES, {}));
  EXPECT_NE(run_qzmtool(dir.path(), {"info", "BOX.3DS"})
                .out.find("smoothing groups: 6 distinct in 1 chunks, 1 faces in none\n"),
            std::string::npos);
  EXPECT_NE(run_qzmtool(dir.path(), {"info", "PLAIN.3DS"}).out.find("smoothing groups: none\n"), std::string::npos);
}

}  // namespace

#ifdef QZM_WITH_MESHOPT
namespace {

// Corner triples as bytes: position and texture bytes of each corner, in
// winding order; sorted, so reordering does not count.
std::vector<std::string> corner_triples(const Bytes& b) {
  auto u16 = [&b](std::size_t at) { return static_cast<std::size_t>(b[at] | b[at + 1] << 8); };
  const std::size_t v = u16(5);
  const std::size_t faces_at = 7 + 6 * v + 2;
  const std::size_t f = u16(faces_at - 2);
  const std::size_t texture_at = faces_at + 12 * f + 6 * v;
  std::vector<std::string> triples;
  for (std::size_t i = 0; i < f; ++i) {
    std::string triple;
    for (int k = 0; k < 3; ++k) {
      const std::size_t corner = u16(faces_at + 6 * i + 2 * k);
      triple.append(reinterpret_cast<const char*>(&b[7 + 6 * corner]), 6);
      triple.append(reinterpret_cast<const char*>(&b[texture_at + 6 * i + 2 * k]), 2);
    }
    triples.push_back(triple);
  }
  std::sort(triples.begin(), triples.end());
  return triples;
}

TEST(ToolMeshSteps, FitBringsAnOversizedModelWithinTheFormat) {
  // two spheres of about 45,000 faces each: 90,000 in all
  BuildObject a = make_sphere("A", 150, 150, 50.0f, true);
  BuildObject b = make_sphere("B", 150, 150, 50.0f, true);
  translate_object(b, 120.0f, 0.0f, 0.0f);
  ScratchDir dir;
  dir.write("BIG.3DS", build_3ds({a, b}));
  const RunResult refused = run_qzmtool(dir.path(), {"convert", "-q", "BIG.3DS"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("(--fit simplifies it)"), std::string::npos) << refused.err;
  const RunResult fitted = run_qzmtool(dir.path(), {"convert", "--fit", "BIG.3DS"});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_NE(fitted.err.find("BIG.3DS: note: simplified from 89400 faces"), std::string::npos) << fitted.err;
  EXPECT_EQ(run_qzmtool(dir.path(), {"info", "BIG.qzm"}).status, 0);
  const Qzm q = parse(dir.read("BIG.qzm"));
  EXPECT_GT(q.faces, 30000);
  const RunResult lod =
      run_qzmtool(dir.path(), {"convert", "-q", "--fit", "--max-faces", "1000", "BIG.3DS", "-o", "lod.qzm"});
  ASSERT_EQ(lod.status, 0) << lod.err;
  EXPECT_LE(parse(dir.read("lod.qzm")).faces, 1000);
}

TEST(ToolMeshSteps, OptimizeKeepsEveryCornerAndReportsTheCache) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  const Bytes plain = convert(dir, "SAMPLE.3DS", {});
  const RunResult r = run_qzmtool(dir.path(), {"convert", "--optimize", "SAMPLE.3DS", "-o", "opt.qzm"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("SAMPLE.3DS: note: average cache miss ratio "), std::string::npos) << r.err;
  const Bytes optimized = dir.read("opt.qzm");
  EXPECT_EQ(optimized.size(), plain.size());
  EXPECT_EQ(corner_triples(optimized), corner_triples(plain));
}

}  // namespace
#endif
