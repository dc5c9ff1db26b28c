// Normals through the real converter: progress lines, the warning, and
// normals taken before centering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

// Wraps positions and face indices into a BuildObject with an empty fourth member, for objects
// whose coordinates are spelled out rather than taken from a shape helper.
BuildObject object_of(const std::string& name, const std::vector<float>& positions,
                      const std::vector<std::uint16_t>& faces) {
  return BuildObject{name, positions, faces, {}};
}

TEST(NormalsCli, ProgressLinesAndWarning) {
  BuildObject third = triangle_object("THIRD");
  // THIRD now has four vertices against one face, so its vertex count exceeds what its faces use
  // and the warning line is expected after the progress lines.
  third.positions.insert(third.positions.end(), {7, 7, 7});  // no face uses it
  struct Case {
    const char* name;
    std::vector<BuildObject> objects;  // in file order
    std::string lines;                 // between "Calculating" and "Saving"
  };
  // Expected progress lines number objects from the last in file order, so THIRD is object 0 with
  // 1 face and 4 vertices, and FIRST is object 2 with 1 face and 3 vertices.
  const Case cases[] = {
      {"unused vertex in the last object",
       {triangle_object("FIRST"), object_of("SECOND", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}), third},
       console::normals(0, 1, 4) + console::normals(1, 2, 4) + console::normals(2, 1, 3) + console::NORMALS_WARNING},
      {"closed meshes",
       {make_sphere("SMALL", 3, 4, 10.0f, false), make_sphere("LARGE", 4, 5, 20.0f, false)},
       console::normals(0, 30, 17) + console::normals(1, 16, 10)},
  };
  // Each case gets a fresh scratch directory, so a MODEL.QZM left by an earlier case cannot
  // satisfy the existence check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("MODEL.3DS", build_3ds(c.objects));
    const RunResult run = run_qzm(dir.path(), {"model.3ds"});
    EXPECT_EQ(run.out,
              BANNER + console::loading("MODEL.3DS") + console::CALCULATING + c.lines + console::saving("MODEL.QZM"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(dir.exists("MODEL.QZM"));
  }
}

TEST(NormalsCli, CenteringKeepsTheNormalsOfAFarFace) {
  // Centered, the far face's corners lose bits, and a normal recomputed from
  // them would be written as (-148, -141, -152).
  const std::vector<BuildObject> objects = {
      object_of("FAR",
                {29996.19921875f, -19998.19921875f, 25003.80078125f,  //
                 30004.0f, -19998.400390625f, 24996.400390625f,       //
                 30002.69921875f, -20002.19921875f, 25001.19921875f},
                {0, 1, 2}),
      object_of("OPPOSITE",
                {-29996.400390625f, 20001.69921875f, -25002.900390625f,  //
                 -30001.69921875f, 20003.30078125f, -25002.80078125f,    //
                 -29999.099609375f, 19999.30078125f, -25002.69921875f},
                {0, 1, 2}),
  };
  ScratchDir dir;
  dir.write("FAR.3DS", build_3ds(objects));
  // 6 vertices, 2 faces: face normals from byte 57, vertex normals up to 105
  const Bytes face_normals = hex_bytes("08 00 0B 00 FF 00  6C FF 72 FF 68 FF");
  Bytes normals[2];
  // The second run adds -c, labelled centered; both runs write over the same FAR.QZM, which is
  // read back before the next run starts.
  const std::vector<std::string> args[2] = {{"far.3ds"}, {"far.3ds", "-c"}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(args[k].size() == 1 ? "plain" : "centered");
    const RunResult run = run_qzm(dir.path(), args[k]);
    EXPECT_EQ(run.status, 0) << run.out;
    const Bytes out = dir.read("FAR.QZM");
    // A wrong size ends the test here, before the slices from byte 57 could run past the buffer.
    ASSERT_EQ(out.size(), 105u);
    EXPECT_EQ(hex_string(Bytes(out.begin() + 57, out.begin() + 69)), hex_string(face_normals));
    normals[k] = Bytes(out.begin() + 57, out.end());
  }
  // The centered output must match the plain one byte for byte over every face and vertex normal.
  EXPECT_EQ(hex_string(normals[1]), hex_string(normals[0]));
}

}  // namespace
