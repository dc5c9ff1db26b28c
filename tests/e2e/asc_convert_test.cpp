// .ASC exports through the real converter: a model saved as .3DS and as .ASC
// converts to the same bytes, and a malformed export ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"

namespace {

// A run ended by a read error must exit with this status.
constexpr int FAILED_RUN = 1;  // every fatal error ends the run with 1

// Floats that a decimal round trip gets wrong easily: 9 significant digits,
// negative zero, a subnormal, the smallest normal, negatives and odd spacing.
BuildObject awkward_object() {
  // Five vertices (15 floats), five faces that index only vertices 0 to 4, and one texture pair
  // per vertex (10 floats).
  BuildObject object;
  object.name = "Awkward";
  object.positions = {
      0.1f,        -1.0f / 3.0f,    7.0000005f,   //
      -0.0f,       1.17549435e-38f, 2.71828175f,  //
      123.456787f, -98.7654266f,    1e-7f,        //
      5e-39f,      33.3333359f,     -0.1f,        //
      -12.5f,      0.000123456791f, 9.99999905f,
  };
  object.faces = {0, 1, 2, 2, 3, 0, 1, 3, 4, 4, 2, 1, 0, 4, 3};
  object.uvs = {0.999999940f, 1e-7f, -0.25f, 0.123456791f, 1.00000012f,
                999.999939f,  -0.0f, 2.5f,   0.333333343f, -0.666666687f};
  return object;
}

// Four objects of different kinds: the awkward one, a sphere moved off the origin, one triangle
// with no mapping, and a fan. Together they cover both readers' paths.
std::vector<BuildObject> awkward_model() {
  std::vector<BuildObject> model;
  model.push_back(awkward_object());
  BuildObject ball = make_sphere("Ball", 5, 7, 0.123456791f, true);
  translate_object(ball, -3.3f, 1e-3f, 7.77f);
  model.push_back(ball);
  BuildObject plain;  // no mapping: its corners take (0, 0) from both readers
  plain.name = "Plain";
  plain.positions = {-1.5f, 0.7f, 0.3f, 2.25f, -0.6f, 0.3f, 0.4f, 1.9f, -0.35f};
  plain.faces = {0, 1, 2};
  model.push_back(plain);
  model.push_back(make_fan("Fan", 9, 2.71828175f, true));
  return model;
}

// The string is taken by value and returned changed. Each search resumes one character past the
// spot just replaced.
std::string replace_all(std::string out, const std::string& from, const std::string& to) {
  for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + 1)) {
    out.replace(at, from.size(), to);
  }
  return out;
}

TEST(AscConvert, SameModelAs3dsAndAscGivesSameBytes) {
  const std::vector<BuildObject> model = awkward_model();
  // Totals for the expected file size: 9 bytes, plus 12 per vertex and 18 per face. The triangle
  // alone adds 12 × 3 + 18 = 54.
  std::size_t vertices = 0;
  std::size_t faces = 0;
  for (const BuildObject& object : model) {
    vertices += object.positions.size() / 3;
    faces += object.faces.size() / 3;
  }
  // Each run uses a different option set, including the slash form /S32767, and the two inputs
  // must agree under each.
  const std::vector<std::vector<std::string>> option_sets = {{}, {"-C"}, {"-S100"}, {"-c", "-s7"}, {"/S32767"}};
  for (const std::vector<std::string>& options : option_sets) {
    std::string label;
    for (const std::string& option : options) label += option + " ";
    SCOPED_TRACE("options: " + label);
    // Fresh directories for each option set, so a file left by an earlier run cannot be read or
    // compared.
    ScratchDir dir_3ds;
    ScratchDir dir_asc;
    dir_3ds.write("MODEL.3DS", build_3ds(model));
    dir_asc.write("MODEL.ASC", build_asc(model));
    // The files are written in upper case but named in lower case on the command line. The test
    // expects the runs to find them and to write MODEL.QZM in upper case.
    std::vector<std::string> args_3ds = {"model.3ds"};
    std::vector<std::string> args_asc = {"model.asc"};
    args_3ds.insert(args_3ds.end(), options.begin(), options.end());
    args_asc.insert(args_asc.end(), options.begin(), options.end());
    const RunResult from_3ds = run_qzm(dir_3ds.path(), args_3ds);
    const RunResult from_asc = run_qzm(dir_asc.path(), args_asc);
    EXPECT_EQ(from_3ds.status, 0) << from_3ds.out;
    EXPECT_EQ(from_asc.status, from_3ds.status);
    // The console text must match apart from the input's name.
    EXPECT_EQ(from_asc.out, replace_all(from_3ds.out, "MODEL.3DS", "MODEL.ASC"));
    ASSERT_TRUE(dir_3ds.exists("MODEL.QZM"));
    ASSERT_TRUE(dir_asc.exists("MODEL.QZM"));
    const Bytes a = dir_3ds.read("MODEL.QZM");
    const Bytes b = dir_asc.read("MODEL.QZM");
    EXPECT_EQ(a.size(), 9 + 12 * vertices + 18 * faces);
    EXPECT_EQ(a, b) << "3DS: " << hex_string(a) << "\nASC: " << hex_string(b);
  }
}

// A DOS export: CR LF line ends and a Ctrl-Z after the text, with junk behind it.
TEST(AscConvert, DosLineEndsAndCtrlZReadAsPlainText) {
  const std::vector<BuildObject> model = awkward_model();
  std::string dos;
  // Every LF becomes CR LF, as a DOS export writes it.
  for (char c : build_asc(model)) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  // After the Ctrl-Z comes a header whose vertex lacks Z. The two outputs can match only if
  // everything after the Ctrl-Z is ignored, since a malformed vertex otherwise ends the run.
  dos +=
      "\x1A"
      "Tri-mesh, Vertices: 1 Faces: 0\r\nVertex 0: X:1 Y:2\r\n";
  ScratchDir dir;
  dir.write("UNIX.ASC", build_asc(model));
  dir.write("DOS.ASC", dos);
  const RunResult unix_run = run_qzm(dir.path(), {"unix.asc", "-c"});
  const RunResult dos_run = run_qzm(dir.path(), {"dos.asc", "-c"});
  EXPECT_EQ(unix_run.status, 0) << unix_run.out;
  // Only the file names differ in the console text, so the CR LF and Ctrl-Z file reads without any
  // complaint.
  EXPECT_EQ(dos_run.out, replace_all(unix_run.out, "UNIX.", "DOS."));
  EXPECT_EQ(dir.read("DOS.QZM"), dir.read("UNIX.QZM"));
}

TEST(AscConvert, ConsoleOutputOfMalformedAndEmptyExports) {
  struct Case {
    const char* name;
    std::string text;
    std::string out;  // after the banner
    int status;
    std::string qzm;  // hex, empty when no output file may exist
  };
  // A failed read prints the loading line and the error and nothing after them.
  const std::string reading = console::loading("IN.ASC") + console::ERROR_READING;
  // no object: no progress lines between these
  const std::string empty_run = console::loading("IN.ASC") + console::CALCULATING + console::saving("IN.QZM");
  // A header without Faces:, a file cut short, and a value beyond float range (1e-400) all end the
  // run. An empty file and a lower-case header both give a 9-byte file with no objects, matching 9
  // + 0 + 0.
  const Case cases[] = {
      {"header without Faces:", "Tri-mesh, Vertices: 3\nVertex 0: X:1 Y:2 Z:3\n", reading, FAILED_RUN, ""},
      {"cut short", "Tri-mesh, Vertices: 2 Faces: 0\r\nVertex 0: X:1 Y:2 Z:3\r\n", reading, FAILED_RUN, ""},
      {"1e-400", "Tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1e-400 Y:0 Z:0\n", reading, FAILED_RUN, ""},
      {"empty file", "", empty_run, 0, "51 5A 4D 0F 00 00 00 00 00"},
      {"lower-case header only", "tri-mesh, Vertices: 1 Faces: 0\nVertex 0: X:1 Y:2 Z:3\n", empty_run, 0,
       "51 5A 4D 0F 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("IN.ASC", c.text);
    const RunResult run = run_qzm(dir.path(), {"in.asc"});
    EXPECT_EQ(run.out, std::string(BANNER) + c.out);
    EXPECT_EQ(run.status, c.status);
    // An empty expected hex means no output file may be left, so the directory must hold only the
    // input.
    if (c.qzm.empty()) {
      EXPECT_EQ(dir.list(), std::vector<std::string>{"IN.ASC"});
    } else {
      ASSERT_TRUE(dir.exists("IN.QZM"));
      EXPECT_EQ(hex_string(dir.read("IN.QZM")), hex_string(hex_bytes(c.qzm)));
    }
  }
}

}  // namespace
