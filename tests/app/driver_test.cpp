// The conversion driver through the real binary: the size test, an empty
// model, the order of the console lines and the warnings.
#include <gtest/gtest.h>

#include "support/cli_runs.h"

namespace {

// n vertices zigzagging along x, n - 2 faces wound so that every face normal
// is (0, 0, -1): no normal fails and no position clips.
BuildObject strip(const std::string& name, int n) {
  // Worked for n = 4: positions (0,0,0), (0.25,1,0), (0.5,0,0), (0.75,1,0) and faces (0,1,2),
  // (2,1,3); swapping the first two corners of every odd face keeps the winding the same as the
  // zigzag turns.
  BuildObject object{name, {}, {}, {}};
  for (int i = 0; i < n; ++i) {
    object.positions.insert(object.positions.end(), {0.25f * static_cast<float>(i), static_cast<float>(i % 2), 0.0f});
  }
  for (int i = 0; i + 2 < n; ++i) {
    // The strips here have at most 65535 vertices, so every index fits in 16 bits.
    const auto a = static_cast<std::uint16_t>(i);
    const auto b = static_cast<std::uint16_t>(i + 1);
    const auto c = static_cast<std::uint16_t>(i + 2);
    object.faces.insert(object.faces.end(), {i % 2 == 0 ? a : b, i % 2 == 0 ? b : a, c});
  }
  return object;
}

// Three floats per vertex and three indices per face.
int vertices_of(const BuildObject& o) { return static_cast<int>(o.positions.size() / 3); }
int faces_of(const BuildObject& o) { return static_cast<int>(o.faces.size() / 3); }

// The lines of a clean run; the object read last is object 0.
std::string clean_run(const std::string& in, const std::string& out, const std::vector<BuildObject>& objects) {
  // Worked for {FIRST, strip("SECOND", 4)}: the lines report object 0 with 2 faces and 4 vertices,
  // then object 1 with 1 face and 3 vertices.
  std::string text = console::loading(in) + console::CALCULATING;
  for (std::size_t m = 0; m < objects.size(); ++m) {
    const BuildObject& o = objects[objects.size() - 1 - m];
    text += console::normals(static_cast<int>(m), faces_of(o), vertices_of(o));
  }
  return text + console::saving(out);
}

}  // namespace

// The limit of 65535 holds for the vertices and for the faces of all objects added together: 40000
// + 25535 passes, while 40000 + 25536 fails though each object alone is under it. A failing model
// stops right after the loading line with status 1 and no output.
TEST(Driver, SizeTestCountsAllObjectsTogether) {
  const std::string too_big = console::loading("BIG.3DS") + console::TOO_MANY;
  struct Case {
    const char* name;
    std::vector<BuildObject> objects;
    bool passes;
  } cases[] = {
      {"65535 vertices in one object", {strip("A", 65535)}, true},
      {"65535 vertices in two objects", {strip("A", 40000), strip("B", 25535)}, true},
      {"65536 vertices in two objects", {strip("A", 40000), strip("B", 25536)}, false},
      {"two objects of 40000 vertices", {strip("A", 40000), strip("B", 40000)}, false},
      {"65535 faces in two objects", {repeated_triangle("A", 40000), repeated_triangle("B", 25535)}, true},
      {"65536 faces in two objects", {repeated_triangle("A", 40000), repeated_triangle("B", 25536)}, false},
      {"two objects of 40000 faces", {repeated_triangle("A", 40000), repeated_triangle("B", 40000)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("BIG.3DS", build_3ds(c.objects));
    const RunResult run = run_qzm(dir.path(), {"BIG.3DS"});
    if (c.passes) {
      EXPECT_EQ(run.out, BANNER + clean_run("BIG.3DS", "BIG.QZM", c.objects));
      EXPECT_EQ(run.status, 0);
      std::size_t v = 0;
      std::size_t f = 0;
      for (const BuildObject& o : c.objects) {
        v += static_cast<std::size_t>(vertices_of(o));
        f += static_cast<std::size_t>(faces_of(o));
      }
      ASSERT_TRUE(dir.exists("BIG.QZM"));
      // The written size is 9 bytes plus 12 per vertex and 12 per face of all objects together, so
      // every object reached the file.
      EXPECT_EQ(dir.read("BIG.QZM").size(), 9 + 12 * v + 12 * f);
    } else {
      EXPECT_EQ(run.out, BANNER + too_big);
      EXPECT_EQ(run.status, 1);
      EXPECT_FALSE(dir.exists("BIG.QZM"));
    }
  }
}

// A model without a mesh still prints every step, even with -C, and writes a file of the 9 bytes
// alone.
TEST(Driver, ModelWithoutMeshGoesThroughEveryStep) {
  ScratchDir dir;
  dir.write("EMPTY.3DS", build_3ds({}));
  const RunResult run = run_qzm(dir.path(), {"EMPTY.3DS", "-C"});
  EXPECT_EQ(run.out, BANNER + clean_run("EMPTY.3DS", "EMPTY.QZM", {}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(hex_string(dir.read("EMPTY.QZM")), hex_string(hex_bytes("51 5A 4D 0F 00 00 00 00 00")));
}

TEST(Driver, ConsoleLinesOfRunsThatGoOn) {
  // 3 + 4 vertices and 1 + 2 faces, which the size of the first case counts.
  const std::vector<BuildObject> two{triangle_object("FIRST"), strip("SECOND", 4)};
  BuildObject flat = triangle_object("FLAT");
  // The collinear corners give no face normal; the run warns and still saves with status 0.
  flat.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};  // a face with no area
  BuildObject wide = triangle_object("WIDE");
  // With -S32767 the corner at x = 2 reaches 65534 and clips; the clipping warning comes only
  // after the saving line.
  wide.positions = {0, 0, 0, 2, 0, 0, 0, 1, 0};
  struct Case {
    const char* name;
    std::vector<BuildObject> objects;
    std::vector<std::string> args;
    std::string out;
    std::size_t size;
  } cases[] = {
      {"two objects, newest first", two, {"M.3DS"}, clean_run("M.3DS", "M.QZM", two), 9 + 12 * 7 + 12 * 3},
      {"normals warning before saving",
       {flat},
       {"M.3DS"},
       console::loading("M.3DS") + console::CALCULATING + console::normals(0, 1, 3) + console::NORMALS_WARNING +
           console::saving("M.QZM"),
       9 + 12 * 3 + 12},
      {"clipping warning after saving",
       {wide},
       {"M.3DS", "-S32767"},
       clean_run("M.3DS", "M.QZM", {wide}) + console::CLIPPED_WARNING,
       9 + 12 * 3 + 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("M.3DS", build_3ds(c.objects));
    const RunResult run = run_qzm(dir.path(), c.args);
    EXPECT_EQ(run.out, BANNER + c.out);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(dir.exists("M.QZM"));
    EXPECT_EQ(dir.read("M.QZM").size(), c.size);
  }
}

// Corner 3 names a vertex the three-vertex object lacks, so the run stops after loading with
// status 1 and writes nothing.
TEST(Driver, FaceNamingAMissingVertexWritesNothing) {
  BuildObject object = triangle_object();
  object.faces = {0, 1, 3};
  ScratchDir dir;
  dir.write("M.3DS", build_3ds({object}));
  const RunResult run = run_qzm(dir.path(), {"M.3DS"});
  EXPECT_EQ(run.out, BANNER + console::loading("M.3DS") + console::MISSING_VERTICES);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(dir.exists("M.QZM"));
}
