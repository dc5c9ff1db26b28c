// .3DS files converted by the real binary: exact console output, exit status
// and output bytes.
#include <gtest/gtest.h>

#include <vector>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

// Converting the hand-built triangle with -s100 must reproduce the stored TRIANGLE_QZM_S100_HEX
// bytes exactly and print the standard converted output.
TEST(ThreeDsConvert, ExampleFileGivesTheWorkedExampleBytes) {
  ScratchDir dir;
  dir.write("TRI.3DS", hex_bytes(TRIANGLE_3DS_HEX));
  const RunResult run = run_qzm(dir.path(), {"tri.3ds", "-s100"});
  EXPECT_EQ(run.out, BANNER + converted_output("TRI.3DS", "TRI.QZM"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(hex_string(dir.read("TRI.QZM")), hex_string(hex_bytes(TRIANGLE_QZM_S100_HEX)));
  // The listing proves the run leaves nothing behind beside the input and its output, such as a
  // temporary file.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"TRI.3DS", "TRI.QZM"}));
}

TEST(ThreeDsConvert, ObjectsMergeNewestFirstWithRebasedFaces) {
  // both lie in z = 0, wound counter-clockwise: every normal is (0, 0, 1)
  const BuildObject p{"P", {0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}};
  // Q has no texture pairs while P has them, so the merged output also covers objects that differ
  // in having texture data.
  const BuildObject q{"Q", {10, 10, 0, 12, 10, 0, 12, 12, 0, 10, 12, 0}, {0, 1, 2, 0, 2, 3}, {}};
  ScratchDir dir;
  dir.write("TWO.3DS", build_3ds({p, q}));
  const RunResult run = run_qzm(dir.path(), {"two.3ds"});
  // Q comes first in the console output, as object 0 with 2 faces and 4 vertices, because objects
  // are listed newest first; P follows as object 1 with 1 face and 3 vertices.
  EXPECT_EQ(run.out, BANNER + console::loading("TWO.3DS") + console::CALCULATING + console::normals(0, 2, 4) +
                         console::normals(1, 1, 3) + console::saving("TWO.QZM"));
  EXPECT_EQ(run.status, 0);
  // P's face 0 1 2 is written as 04 00 05 00 06 00. Q's four vertices come before P's, so each of
  // P's corners is shifted up by 4.
  const Bytes expected = hex_bytes(
      "51 5A 4D 1F 00 07 00"
      "0A 00 0A 00 00 00  0C 00 0A 00 00 00  0C 00 0C 00 00 00  0A 00 0C 00 00 00"  // Q
      "00 00 00 00 00 00  02 00 00 00 00 00  00 00 02 00 00 00"                     // P
      "03 00  00 00 01 00 02 00  00 00 02 00 03 00  04 00 05 00 06 00"
      "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01"
      "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01"
      "00 00 00 00 00 01  00 00 00 00 00 01  00 00 00 00 00 01"
      "00 00 00 00 00 00  00 00 00 00 00 00  00 00 FF 00 00 FF");
  // This checks the hand-written hex against the record sizes. The 9 bytes are the header; the 7
  // vertices take 12 bytes each and the 3 faces take 18 bytes each.
  ASSERT_EQ(expected.size(), 9u + 12u * 7 + 18u * 3);
  EXPECT_EQ(hex_string(dir.read("TWO.QZM")), hex_string(expected));
}

TEST(ThreeDsConvert, FaceNamingAMissingVertexFails) {
  const BuildObject triangle = triangle_object("A");
  struct Case {
    const char* name;
    std::vector<BuildObject> objects;
  };
  BuildObject past_all = triangle;
  past_all.faces = {0, 1, 3};
  // read first, written last: its corner 3 would land on a vertex of B
  BuildObject into_other = triangle;
  into_other.faces = {3, 1, 2};
  BuildObject b = triangle;
  b.name = "B";
  // In both cases loading must fail before any normals are calculated, leaving no output file.
  const Case cases[] = {
      {"corner past every vertex", {past_all}},
      {"corner past its own object's vertices", {b, into_other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("BAD.3DS", build_3ds(c.objects));
    const RunResult run = run_qzm(dir.path(), {"bad.3ds"});
    EXPECT_EQ(run.out, BANNER + console::loading("BAD.3DS") + console::MISSING_VERTICES);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(dir.exists("BAD.QZM"));
  }
}

TEST(ThreeDsConvert, ClippedVertexWarnsAfterSaving) {
  // An x of 40000 does not fit in a signed 16-bit coordinate, so it is clipped to 32767.
  const BuildObject far{"F", {0, 0, 0, 40000, 0, 0, 0, 1, 0}, {0, 1, 2}, {}};
  ScratchDir dir;
  dir.write("FAR.3DS", build_3ds({far}));
  const RunResult run = run_qzm(dir.path(), {"far.3ds"});
  EXPECT_EQ(run.out, BANNER + converted_output("FAR.3DS", "FAR.QZM") + console::CLIPPED_WARNING);
  EXPECT_EQ(run.status, 0);
  const Bytes out = dir.read("FAR.QZM");
  // This face takes 12 bytes rather than 18 because the object has no texture pairs.
  ASSERT_EQ(out.size(), 9u + 12u * 3 + 12u);
  // Bytes 13 to 18 are vertex 1's position, following the 7-byte header and vertex 0. Its x reads
  // FF 7F, which is 32767 little-endian.
  EXPECT_EQ(hex_string(Bytes(out.begin() + 13, out.begin() + 19)), "FF 7F 00 00 00 00 ");
}

TEST(ThreeDsConvert, MalformedFileFailsWithReadError) {
  const Bytes good = hex_bytes(TRIANGLE_3DS_HEX);
  Bytes cut = good;
  cut.resize(50);  // inside the second point
  Bytes short_length = good;
  short_length[28] = 5;  // point array length
  Bytes lying_count = good;
  lying_count[32] = 4;  // four points in a chunk of three
  Bytes before_mesh = good;
  before_mesh[21] = 0x3D;  // mesh becomes an editor chunk: points with no object
  before_mesh[20] = 0x3D;
  Bytes no_name_end(good.begin(), good.begin() + 19);
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"cut inside a point", cut},
      {"chunk length 5", short_length},
      {"count past its chunk", lying_count},
      {"points before any mesh", before_mesh},
      {"name without its 0 byte", no_name_end},
  };
  // Every case must stop right after the loading line with the read error and exit status 1, and
  // must write no output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("BAD.3DS", c.file);
    const RunResult run = run_qzm(dir.path(), {"bad.3ds"});
    EXPECT_EQ(run.out, BANNER + console::loading("BAD.3DS") + console::ERROR_READING);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(dir.exists("BAD.QZM"));
  }
}

}  // namespace
