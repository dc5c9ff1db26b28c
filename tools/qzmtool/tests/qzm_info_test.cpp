// qzmtool info on QZM files: the report on a valid file, and one fault line
// for each kind of damage.
#include <gtest/gtest.h>

#include "model_builder.h"
#include "support/triangle.h"
#include "tool_support.h"

namespace {

// The full text report on the fixture triangle scaled by 100: three vertices, one face and 57
// bytes. Its flags are 0x000F, the value the fault messages pair with no texture section.
const char* const TRIANGLE_REPORT =
    "file: TRI.QZM\n"
    "kind: QZM\n"
    "magic: \"QZM\" (51 5A 4D)\n"
    "flags: 0x000F\n"
    "texture bytes: absent\n"
    "vertices: 3\n"
    "faces: 1\n"
    "size: 57 bytes, counts imply 57\n"
    "position bounds: x 0 .. 100, y 0 .. 100, z 0 .. 0\n"
    "zero face normals: 0 of 1\n"
    "zero vertex normals: 0 of 3\n"
    "result: valid QZM file\n";

// The byte fixture the other tests damage is held to the converter twice: to what qzm itself
// writes for TRI.3DS at -S100, and to what qzm_bytes builds from the triangle's fields.
TEST(QzmInfo, FixtureIsTheConvertersOwnTriangle) {
  // the bytes qzm writes for one triangle at -S100
  ScratchDir dir;
  dir.write("TRI.3DS", triangle_3ds());
  ASSERT_EQ(run_qzm(dir.path(), {"TRI.3DS", "-S100"}).status, 0);
  EXPECT_EQ(hex_string(dir.read("TRI.QZM")), hex_string(triangle_qzm_scaled(100)));
  EXPECT_EQ(hex_string(qzm_bytes(triangle_fixture())), hex_string(triangle_qzm_scaled(100)));
}

TEST(QzmInfo, ValidFileReport) {
  ScratchDir dir;
  dir.write("TRI.QZM", triangle_qzm_scaled(100));
  const RunResult r = run_qzmtool(dir.path(), {"info", "TRI.QZM"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, TRIANGLE_REPORT);
}

// The same facts as JSON: flags as the decimal 15 (0x000F), bounds as min and max corners, and an
// empty fault list for a valid file.
TEST(QzmInfo, ValidFileJson) {
  ScratchDir dir;
  dir.write("TRI.QZM", triangle_qzm_scaled(100));
  const RunResult r = run_qzmtool(dir.path(), {"info", "--json", "TRI.QZM"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\n"
            "  \"file\": \"TRI.QZM\",\n"
            "  \"kind\": \"QZM\",\n"
            "  \"valid\": true,\n"
            "  \"magic\": \"QZM\",\n"
            "  \"magic_hex\": \"51 5A 4D\",\n"
            "  \"flags\": 15,\n"
            "  \"texture_bytes\": false,\n"
            "  \"vertices\": 3,\n"
            "  \"faces\": 1,\n"
            "  \"size\": 57,\n"
            "  \"implied_size\": 57,\n"
            "  \"bounds\": {\"min\": [0, 0, 0], \"max\": [100, 100, 0]},\n"
            "  \"zero_face_normals\": 0,\n"
            "  \"zero_vertex_normals\": 0,\n"
            "  \"faults\": []\n"
            "}\n");
}

// A centred sample converted at -S50 gets flags 0x001F and a texture section, and its 10521 bytes
// equal what its counts imply, so no fault line appears.
TEST(QzmInfo, ConvertedSampleIsValid) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  ASSERT_EQ(run_qzm(dir.path(), {"SAMPLE.3DS", "-C", "-S50"}).status, 0);
  const RunResult r = run_qzmtool(dir.path(), {"info", "SAMPLE.QZM"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(lines_after(r.out, "flags: "), std::vector<std::string>{"0x001F"});
  EXPECT_EQ(lines_after(r.out, "texture bytes: "), std::vector<std::string>{"present"});
  EXPECT_EQ(lines_after(r.out, "vertices: "), std::vector<std::string>{"276"});
  EXPECT_EQ(lines_after(r.out, "faces: "), std::vector<std::string>{"400"});
  EXPECT_EQ(lines_after(r.out, "size: "), std::vector<std::string>{"10521 bytes, counts imply 10521"});
  EXPECT_TRUE(lines_after(r.out, "fault: ").empty());
}

TEST(QzmInfo, CountsZeroNormalsOfADegenerateModel) {
  // a collinear face and a vertex no face uses: qzm writes zero normals
  ScratchDir dir;
  BuildObject object{"FLAT", {0, 0, 0, 1, 0, 0, 2, 0, 0, 5, 5, 5}, {0, 1, 2}, {}};
  dir.write("FLAT.3DS", build_3ds({object}));
  ASSERT_EQ(run_qzm(dir.path(), {"FLAT.3DS"}).status, 0);
  const RunResult r = run_qzmtool(dir.path(), {"info", "FLAT.QZM"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_after(r.out, "zero face normals: "), std::vector<std::string>{"1 of 1"});
  // All four vertex normals are zero: three vertices touch only the flat face, and (5, 5, 5)
  // touches none.
  EXPECT_EQ(lines_after(r.out, "zero vertex normals: "), std::vector<std::string>{"4 of 4"});
}

// One way to damage the valid triangle bytes, with the fault lines info must print for it, in
// order.
struct DamageCase {
  const char* name;
  void (*damage)(Bytes& bytes);
  std::vector<std::string> faults;
};

// The magic is bytes 0 to 2 and the flags are read from byte 3. Corner a sits at byte 27 and
// corner c at bytes 31 and 32, low byte first, so b[31] = 3 gives c = 3. Flags 0x17 give two
// faults because the texture bit still adds 6 bytes to the implied size (57 to 63); 0x1F is an
// accepted value, so it leaves only the size fault.
TEST(QzmInfo, EachDamageGivesItsFaultAndExitOne) {
  const DamageCase cases[] = {
      {"wrong magic", [](Bytes& b) { b[2] = 'X'; }, {"magic is \"QZX\" (51 5A 58), not \"QZM\" (51 5A 4D)"}},
      {"unprintable magic", [](Bytes& b) { b[0] = 0x00; }, {"magic is \".ZM\" (00 5A 4D), not \"QZM\" (51 5A 4D)"}},
      {"wrong flags", [](Bytes& b) { b[3] = 0x07; }, {"flags are 0x0007, neither 0x000F nor 0x001F"}},
      {"wrong flags with the texture bit",
       [](Bytes& b) { b[3] = 0x17; },
       {"flags are 0x0017, neither 0x000F nor 0x001F", "file is 57 bytes, 6 short of the 63 bytes its counts imply"}},
      {"texture flag without the section",
       [](Bytes& b) { b[3] = 0x1F; },
       {"file is 57 bytes, 6 short of the 63 bytes its counts imply"}},
      {"short by four bytes",
       [](Bytes& b) { b.resize(53); },
       {"file is 53 bytes, 4 short of the 57 bytes its counts imply"}},
      {"cut inside the header", [](Bytes& b) { b.resize(5); }, {"file is 5 bytes, too short for the 7-byte header"}},
      {"empty", [](Bytes& b) { b.clear(); }, {"file is 0 bytes, too short for the 7-byte header"}},
      {"cut before the face count",
       [](Bytes& b) { b.resize(20); },
       {"file is 20 bytes, too short to hold 3 positions and the face count"}},
      {"long by three bytes",
       [](Bytes& b) {
         // Three bytes past the 57 the counts imply make 60: a surplus, reported differently from
         // a shortage.
         b.insert(b.end(), {1, 2, 3});
       },
       {"file is 60 bytes, 3 more than the 57 bytes its counts imply"}},
      {"face index equal to the vertex count",
       [](Bytes& b) { b[31] = 3; },
       {"face 0 has corner c = 3, not below the vertex count 3"}},
      {"two corners out of range",
       [](Bytes& b) { b[27] = 7, b[31] = 0xFF, b[32] = 0xFF; },
       {"face 0 has corner a = 7, c = 65535, not below the vertex count 3"}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder and fresh bytes for each case, so one case's damage never carries into the
    // next.
    ScratchDir dir;
    Bytes bytes = triangle_qzm_scaled(100);
    c.damage(bytes);
    dir.write("BAD.QZM", bytes);
    const RunResult r = run_qzmtool(dir.path(), {"info", "BAD.QZM"});
    EXPECT_EQ(r.status, 1);
    // The whole list is compared, so an extra or a missing fault fails the case just as a wrong
    // one does.
    EXPECT_EQ(lines_after(r.out, "fault: "), c.faults) << r.out;
    ASSERT_FALSE(lines_of(r.out).empty());
    // Whatever the faults, the report ends with the verdict line. The ASSERT above keeps back()
    // from running on an empty list.
    EXPECT_EQ(lines_of(r.out).back(), "result: not a valid QZM file");
  }
}

TEST(QzmInfo, DamagedFileReportsWhatItCanRead) {
  ScratchDir dir;
  Bytes bytes = triangle_qzm_scaled(100);
  bytes.resize(30);  // the positions, the face count and half a face
  dir.write("CUT.QZM", bytes);
  const RunResult r = run_qzmtool(dir.path(), {"info", "CUT.QZM"});
  EXPECT_EQ(r.status, 1);
  // The header and positions are whole, so kind, counts and bounds are still reported. The normal
  // counts drop to 0 of 0, since the normal sections lie past the cut, and 57 - 30 gives the 27
  // bytes short.
  EXPECT_EQ(r.out,
            "file: CUT.QZM\n"
            "kind: QZM\n"
            "magic: \"QZM\" (51 5A 4D)\n"
            "flags: 0x000F\n"
            "texture bytes: absent\n"
            "vertices: 3\n"
            "faces: 1\n"
            "size: 30 bytes, counts imply 57\n"
            "position bounds: x 0 .. 100, y 0 .. 100, z 0 .. 0\n"
            "zero face normals: 0 of 0\n"
            "zero vertex normals: 0 of 0\n"
            "fault: file is 30 bytes, 27 short of the 57 bytes its counts imply\n"
            "result: not a valid QZM file\n");
}

// convert's rule for JSON strings: UTF-8 kept, any other byte \udcXX; and a
// name on standard error stays on its line.
TEST(QzmInfo, JsonKeepsAnyNameAndMagicValid) {
  ScratchDir dir;
  Bytes bytes = triangle_qzm_scaled(100);
  // A 0xFF first byte is not UTF-8, like the 0xFF in the file name. The é (C3 A9) in the name is
  // UTF-8 and must come out unchanged.
  bytes[0] = 0xFF;
  dir.write("bad\xff caf\xc3\xa9.qzm", bytes);
  const RunResult r = run_qzmtool(dir.path(), {"info", "--json", "bad\xff caf\xc3\xa9.qzm"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 6u) << r.out;
  // lines[0] is the opening brace, so the file name is lines[1] and, after kind and valid, the
  // magic is lines[4].
  EXPECT_EQ(lines[1], "  \"file\": \"bad\\udcff caf\xc3\xa9.qzm\",");
  EXPECT_EQ(lines[4], "  \"magic\": \"\\udcffZM\",");
  // A missing file whose name holds a newline and an escape sequence: standard error shows them as
  // \n and \x1b, so the message stays on one line.
  const RunResult gone = run_qzmtool(dir.path(), {"info", "--json", "gone\n\x1b[2J.qzm"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "qzmtool: cannot read gone\\n\\x1b[2J.qzm: No such file or directory\n");
}

TEST(QzmInfo, ManyBadFacesAreSummedUpAfterTen) {
  QzmFixture f = triangle_fixture();
  f.faces.clear();
  f.face_normals.clear();
  for (int i = 0; i < 13; ++i) {
    // Thirteen faces (0, 1, 3 + i) over three vertices: each corner c, 3 through 15, is out of
    // range while a and b stay valid. One face normal per face keeps the size equal to what the
    // counts imply, so corner faults are the only ones.
    f.faces.insert(f.faces.end(), {0, 1, static_cast<std::uint16_t>(3 + i)});
    f.face_normals.insert(f.face_normals.end(), {0, 0, 256});
  }
  ScratchDir dir;
  dir.write("MANY.QZM", qzm_bytes(f));
  const RunResult r = run_qzmtool(dir.path(), {"info", "--json", "MANY.QZM"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 14u);
  EXPECT_EQ(lines[3], "  \"valid\": false,");
  // the fault list closes the object: ten faces one by one, then the rest
  const std::size_t end = lines.size();
  // Fourteen closing lines: the opening bracket, faces 0 to 9 with c = 3 to 12, one summary for
  // faces 10 to 12, then the closing bracket and brace.
  EXPECT_EQ(lines[end - 14], "  \"faults\": [");
  EXPECT_EQ(lines[end - 13], "    \"face 0 has corner c = 3, not below the vertex count 3\",");
  EXPECT_EQ(lines[end - 4], "    \"face 9 has corner c = 12, not below the vertex count 3\",");
  EXPECT_EQ(lines[end - 3], "    \"3 more faces have a corner not below the vertex count 3\"");
  EXPECT_EQ(lines[end - 2], "  ]");
  EXPECT_EQ(lines[end - 1], "}");
}

}  // namespace
