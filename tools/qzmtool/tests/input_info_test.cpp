// qzmtool info on .3DS and .ASC inputs: objects in file order with their
// names, and the largest scale, checked against qzm's own clipping warning.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/triangle.h"
#include "tool_support.h"

namespace {

// Builds one triangle whose vertices lie on the x axis at the given values, with y and z at 0, so
// only x decides bounds and scales; faces {0, 1, 2} need at least three values.
BuildObject object_with_x(const std::string& name, std::vector<float> xs) {
  BuildObject object{name, {}, {}, {}};
  for (float x : xs) object.positions.insert(object.positions.end(), {x, 0.0f, 0.0f});
  object.faces = {0, 1, 2};
  return object;
}

// The value after "key": in a JSON report, or -1.
long json_number(const std::string& json, const std::string& key) {
  // The closing quote in the label keeps "largest_scale" from matching inside
  // "largest_scale_centered"; std::stol reads the digits after the label and stops at the
  // following comma or line break.
  const std::string label = "\"" + key + "\": ";
  const std::size_t at = json.find(label);
  if (at == std::string::npos) return -1;
  return std::stol(json.substr(at + label.size()));
}

// Runs qzm itself at -S<scale>, with -C when centered, and reports whether its output carries the
// clipping warning; qzm still exits 0 when it clips.
bool warns_at(const ScratchDir& dir, const std::string& file, long scale, bool centered) {
  std::vector<std::string> args{file, "-S" + std::to_string(scale)};
  if (centered) args.push_back("-C");
  const RunResult r = run_qzm(dir.path(), args);
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out.find(console::CLIPPED_WARNING) != std::string::npos;
}

// At the reported scale qzm does not warn; one more and it does. 0 means
// even -S1 warns; 32767 is the largest scale qzm takes.
void expect_scale_matches_qzm(const ScratchDir& dir, const std::string& file, long scale, bool centered) {
  SCOPED_TRACE(std::string(centered ? "centered, " : "") + "scale " + std::to_string(scale));
  // A scale of 0 has no passing scale to try, so only the warning at the smallest scale, -S1, is
  // checked.
  if (scale == 0) {
    EXPECT_TRUE(warns_at(dir, file, 1, centered));
    return;
  }
  EXPECT_FALSE(warns_at(dir, file, scale, centered));
  // 32767 is the top of qzm's range, so no next scale exists to show the clipping.
  if (scale < 32767) {
    EXPECT_TRUE(warns_at(dir, file, scale + 1, centered));
  }
}

struct ScaleCase {
  const char* name;
  std::vector<BuildObject> model;
  long plain;  // worked out apart from qzmtool, in double and single precision by the position rule
  long centered;
  bool binary_only;  // the ASC reader has no text for the values
};

TEST(InputInfo, LargestScaleAgreesWithQzm) {
  // A NaN coordinate can only be written into the binary file, hence binary_only on its case.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Worked for the merged objects: plain, the farthest coordinate is -20 and 32767 / 20 = 1638.35
  // gives 1638; centered, the mean x over all six vertices is -10 / 6, about -1.67, so -20 lies
  // 18.33 from it and 32767 / 18.33 gives 1787.
  const ScaleCase cases[] = {
      // 9 x 3640.77783203125 = 32767.00048828125 rounds to 32767.0 in single
      // precision: not clipped at the top, though 32767 / x is below 9
      {"upper limit tested after rounding", {object_with_x("A", {3640.77783203125f, 0, 0})}, 9, 13, false},
      // the lower limit is tested on the exact product: -32767.00048828125 clips
      {"lower limit tested exactly", {object_with_x("A", {-3640.77783203125f, 0, 0})}, 8, 13, false},
      // 100 x 327.670013427734375 rounds up to 32767.001953125: clipped
      {"single rounding pushes over", {object_with_x("A", {327.67f, 0, 0})}, 99, 149, false},
      // centering halves the reach: the mean 500 moves 0 and 1000 to -500 and 500
      {"centering widens the range", {object_with_x("A", {0, 1000, 500})}, 32, 65, false},
      {"tiny model takes the largest scale", {object_with_x("A", {1, -1, 0})}, 32767, 32767, false},
      {"clips at every scale", {object_with_x("A", {40000, 0, 0})}, 0, 1, false},
      {"not a number clips always", {object_with_x("A", {nan, 0, 0})}, 0, 0, true},
      {"objects are merged", {object_with_x("A", {10, 0, 0}), object_with_x("B", {-20, 0, 0})}, 1638, 1787, false},
      {"sample model", sample_model(), 91, 90, false},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each model is written both as .3DS and as .ASC, each in a fresh directory, and both must
    // report the same two scales.
    for (const char* file : {"M.3DS", "M.ASC"}) {
      SCOPED_TRACE(file);
      if (c.binary_only && std::string(file) == "M.ASC") continue;
      ScratchDir dir;
      if (std::string(file) == "M.3DS") {
        dir.write(file, build_3ds(c.model));
      } else {
        dir.write(file, build_asc(c.model));
      }
      const RunResult r = run_qzmtool(dir.path(), {"info", "--json", file});
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(json_number(r.out, "largest_scale"), c.plain) << r.out;
      EXPECT_EQ(json_number(r.out, "largest_scale_centered"), c.centered) << r.out;
      // The reported numbers are checked not only against the table but against qzm's own warning
      // at that scale and the next, without and with -C.
      expect_scale_matches_qzm(dir, file, c.plain, false);
      expect_scale_matches_qzm(dir, file, c.centered, true);
    }
  }
}

TEST(InputInfo, ScaleLinesInText) {
  ScratchDir dir;
  // Plain, the farthest x is 1000 and 32767 / 1000 gives 32; centered on the mean 500 the reach is
  // 500, giving 65.
  dir.write("S.3DS", build_3ds({object_with_x("A", {0, 1000, 500})}));
  const RunResult r = run_qzmtool(dir.path(), {"info", "S.3DS"});
  EXPECT_EQ(lines_after(r.out, "largest scale without clipping: "), std::vector<std::string>{"32 (-S32; -S33 clips)"});
  EXPECT_EQ(lines_after(r.out, "largest scale without clipping, centered: "),
            std::vector<std::string>{"65 (-C -S65; -S66 clips)"});
  // The x values are 1, 0 and 40000: plain, 40000 is past 32767 even at -S1; centered, the mean
  // 13333.67 leaves 26666.33 of reach, and 32767 divided by it is about 1.23, so -S1 passes.
  dir.write("T.3DS", build_3ds({object_with_x("A", {1, 0, 40000})}));
  const RunResult t = run_qzmtool(dir.path(), {"info", "T.3DS"});
  EXPECT_EQ(lines_after(t.out, "largest scale without clipping: "),
            std::vector<std::string>{"none, a coordinate clips even at -S1"});
  EXPECT_EQ(lines_after(t.out, "largest scale without clipping, centered: "),
            std::vector<std::string>{"1 (-C -S1; -S2 clips)"});
}

TEST(InputInfo, ObjectsInFileOrderWithNames) {
  BuildObject first{"FIRST", {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}, {0, 1, 2, 0, 2, 3}, {}};
  // FIRST has no texture pairs and SECOND one u, v pair per vertex, which is why the report counts
  // 3 pairs and says texture coordinates yes.
  BuildObject second{"SECOND", {-5, 1, 1, 5, 1, 1, 0, 4, 1}, {0, 1, 2}, {0, 0, 1, 0, 0.5f, 1}};
  // the generator gives each face array a group chunk of mask 1
  const std::string smoothing_3ds = "smoothing groups: 1 distinct in 2 chunks, 0 faces in none\n";
  // Worked for the scales: the farthest coordinate is x = 5 or -5, and 32767 / 5 = 6553.4 gives
  // 6553; centered, the mean x over the seven vertices is 1/7, leaving about 5.14 to -5, and 32767
  // / 5.14 gives 6371.
  const std::string expected =
      "objects: 2\n"
      "  object 1 \"FIRST\": 4 vertices, 2 faces, 0 texture pairs, bounds x 0 .. 1, y 0 .. 2, z 0 .. 3\n"
      "  object 2 \"SECOND\": 3 vertices, 1 faces, 3 texture pairs, bounds x -5 .. 5, y 1 .. 4, z 1 .. 1\n"
      "totals: 7 vertices, 3 faces, 3 texture pairs\n"
      "texture coordinates: yes\n"
      "SMOOTHING"
      "bounds: x -5 .. 5, y 0 .. 4, z 0 .. 3\n"
      "totals fit: yes (vertices and faces must each stay below 65536)\n"
      "faces in range: yes\n"
      "largest scale without clipping: 6553 (-S6553; -S6554 clips)\n"
      "largest scale without clipping, centered: 6371 (-C -S6371; -S6372 clips)\n"
      "result: qzm converts it\n";
  for (const char* file : {"TWO.3DS", "TWO.ASC"}) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    if (std::string(file) == "TWO.3DS") {
      dir.write(file, build_3ds({first, second}));
    } else {
      dir.write(file, build_asc({first, second}));
    }
    const RunResult r = run_qzmtool(dir.path(), {"info", file});
    EXPECT_EQ(r.status, 0);
    // Skipping the four characters "TWO." leaves 3DS or ASC, the text the kind line shows.
    const std::string kind = std::string(file).substr(4);
    std::string wanted = expected;
    // 9 is the length of the SMOOTHING placeholder; only the .3DS report has a smoothing-groups
    // line, and the ASC one gets the placeholder removed.
    wanted.replace(wanted.find("SMOOTHING"), 9, kind == "3DS" ? smoothing_3ds : "");
    EXPECT_EQ(r.out, "file: " + std::string(file) + "\nkind: " + kind + "\n" + wanted);
  }
}

TEST(InputInfo, JsonListsObjects) {
  ScratchDir dir;
  // The name holds a double quote, which the report must escape inside the JSON string.
  dir.write("Q.3DS", triangle_3ds("A\"B"));
  const RunResult r = run_qzmtool(dir.path(), {"info", "Q.3DS", "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "{\n"
            "  \"file\": \"Q.3DS\",\n"
            "  \"kind\": \"3DS\",\n"
            "  \"objects\": [\n"
            "    {\"name\": \"A\\\"B\", \"vertices\": 3, \"faces\": 1, \"texture_pairs\": 0, "
            "\"bounds\": {\"min\": [0, 0, 0], \"max\": [1, 1, 0]}}\n"
            "  ],\n"
            "  \"vertices\": 3,\n"
            "  \"faces\": 1,\n"
            "  \"texture_pairs\": 0,\n"
            "  \"texture_coordinates\": false,\n"
            "  \"smoothing_groups\": {\"chunks\": 1, \"groups\": 1, \"faces_without_group\": 0, "
            "\"malformed_chunks\": 0},\n"
            "  \"bounds\": {\"min\": [0, 0, 0], \"max\": [1, 1, 0]},\n"
            "  \"totals_fit\": true,\n"
            "  \"faces_in_range\": true,\n"
            "  \"converts\": true,\n"
            "  \"warnings\": [],\n"
            "  \"largest_scale\": 32767,\n"
            "  \"largest_scale_centered\": 32767\n"
            "}\n");
}

TEST(InputInfo, RefusedModelsExitOneAsQzmDoes) {
  struct Case {
    const char* name;
    std::vector<BuildObject> model;
    const char* result;
    std::string qzm_error;
  };
  BuildObject missing = triangle_object("M");
  // Index 3 points one past the three vertices of the triangle.
  missing.faces = {0, 1, 3};
  // two fans of 32767 triangles: 65538 vertices, 65534 faces
  const Case cases[] = {
      {"face names a missing vertex",
       {missing},
       "qzm refuses it: Object has faces that refer to missing vertices",
       console::MISSING_VERTICES},
      {"too many vertices",
       {make_fan("F", 32767, 10.0f, false), make_fan("G", 32767, 10.0f, false)},
       "qzm refuses it: Object has too many verticies or polygons",
       console::TOO_MANY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("BAD.3DS", build_3ds(c.model));
    const RunResult r = run_qzmtool(dir.path(), {"info", "BAD.3DS"});
    EXPECT_EQ(r.status, 1);
    // qzmtool info exits 1 and names the refusal, and qzm's own run must exit 1 with the matching
    // message from the console constants.
    EXPECT_EQ(lines_after(r.out, "result: "), std::vector<std::string>{c.result});
    const RunResult q = run_qzm(dir.path(), {"BAD.3DS"});
    EXPECT_EQ(q.status, 1);
    EXPECT_NE(q.out.find(c.qzm_error), std::string::npos) << q.out;
  }
}

TEST(InputInfo, UnreadableInputGivesTheReadersMessage) {
  ScratchDir dir;
  Bytes bytes = build_3ds({object_with_x("A", {1, 2, 3})});
  bytes.resize(60);  // cut inside the point list
  dir.write("CUT.3DS", bytes);
  const RunResult r = run_qzmtool(dir.path(), {"info", "CUT.3DS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // the message goes to standard error
  // qzm prints its banner, the loading line and the read error on standard output, and nothing
  // else for the cut file.
  EXPECT_EQ(run_qzm(dir.path(), {"CUT.3DS"}).out, BANNER + console::loading("CUT.3DS") + console::ERROR_READING);
  // A file that does not exist also ends with status 1.
  EXPECT_EQ(run_qzmtool(dir.path(), {"info", "NONE.3DS"}).status, 1);
}

}  // namespace
