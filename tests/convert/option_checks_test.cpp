// The seam's option checks: every range and combination, worded with the
// library's names and with qzmtool's.
#include "convert/option_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "convert/convert_libraries.h"

namespace {

// qzmtool's spelling of each option, in ConvertOption order. It is followed by the words for the
// up values and the forward values, and the program name used in "which this qzmtool was built
// without".
const OptionSpelling FLAGS = {
    {"--scale", "--crease", "--max-faces", "--fit", "--optimize", "--up", "--format", "--forward"},
    "y",
    "z",
    "-y, +y, -x or +x",
    "qzmtool"};

// A program with the mesh optimizer, and one without.
FitReport no_fit(PlainModel*, std::size_t) { return {}; }
// Stubs that are never called; the checks only look at whether the fit and optimize slots are
// filled.
OptimizeReport no_optimize(PlainModel*) { return {}; }
// The fit and optimize stubs sit in the fifth and sixth slots; every other slot is null in both
// tables.
const ConvertLibraries WITH_OPTIMIZER{nullptr, nullptr, nullptr, nullptr, no_fit, no_optimize, nullptr, nullptr};
const ConvertLibraries WITHOUT_OPTIMIZER{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST(OptionChecks, EachValueInItsRangeAndEachFaultInBothSpellings) {
  // NaN degrees must be refused like any degree outside 0 to 180.
  const double nan = std::nan("");
  // The forward checks write the facing they accept through this pointer, and the loop below reads
  // it back.
  Forward facing = Forward::neg_y;
  const char* const FORWARD_WORDS =
      "forward takes QZM_FORWARD_NEG_Y, QZM_FORWARD_POS_Y, QZM_FORWARD_NEG_X or QZM_FORWARD_POS_X";
  // A fault is built by one check and must word itself both ways. The seam words use the library's
  // names (max_faces, 'y' or 'z', QZM_FORWARD_*), and the flag words use FLAGS.
  const struct {
    const char* name;
    OptionFault fault;
    const char* seam_words;  // "" for a value that is allowed
    const char* flag_words;
  } cases[] = {
      {"crease 0", check_crease_degrees(0.0), "", ""},
      {"crease 180", check_crease_degrees(180.0), "", ""},
      {"crease 180.5", check_crease_degrees(180.5), "crease takes degrees from 0 to 180",
       "--crease takes degrees from 0 to 180"},
      {"crease -0.5", check_crease_degrees(-0.5), "crease takes degrees from 0 to 180",
       "--crease takes degrees from 0 to 180"},
      {"crease NaN", check_crease_degrees(nan), "crease takes degrees from 0 to 180",
       "--crease takes degrees from 0 to 180"},
      {"max faces 1", check_max_faces(1), "", ""},
      {"max faces 65535", check_max_faces(65535), "", ""},
      {"max faces 0", check_max_faces(0), "max_faces takes a number from 1 to 65535",
       "--max-faces takes a number from 1 to 65535"},
      {"max faces 65536", check_max_faces(65536), "max_faces takes a number from 1 to 65535",
       "--max-faces takes a number from 1 to 65535"},
      {"up as the file says", check_up(0), "", ""},
      {"up y", check_up('y'), "", ""},
      {"up Y", check_up('Y'), "up takes 'y' or 'z'", "--up takes y or z"},
      {"up x", check_up('x'), "up takes 'y' or 'z'", "--up takes y or z"},
      {"forward -y", check_forward_name("-y", &facing), "", ""},
      {"forward +x", check_forward_name("+x", &facing), "", ""},
      {"forward x", check_forward_name("x", &facing), FORWARD_WORDS, "--forward takes -y, +y, -x or +x"},
      {"forward -Y", check_forward_name("-Y", &facing), FORWARD_WORDS, "--forward takes -y, +y, -x or +x"},
      {"forward number 3", check_forward_number(3, &facing), "", ""},
      {"forward number 4", check_forward_number(4, &facing), FORWARD_WORDS, "--forward takes -y, +y, -x or +x"},
      {"forward number -1", check_forward_number(-1, &facing), FORWARD_WORDS, "--forward takes -y, +y, -x or +x"},
      {"scale -32767", check_scale_number(-32767), "", ""},
      {"scale 32767", check_scale_number(32767), "", ""},
      {"scale 0", check_scale_number(0), "Invalid numeric format on scaling parameter",
       "Invalid numeric format on scaling parameter"},
      {"scale 32768", check_scale_number(32768), "Scaling multiplication factor is too large",
       "Scaling multiplication factor is too large"},
      {"fit without the optimizer", check_mesh_optimizer(ConvertOption::fit, &WITHOUT_OPTIMIZER),
       "fit needs the mesh optimizer, which this library was built without",
       "--fit needs the mesh optimizer, which this qzmtool was built without"},
      {"optimize without it", check_mesh_optimizer(ConvertOption::optimize, nullptr),
       "optimize needs the mesh optimizer, which this library was built without",
       "--optimize needs the mesh optimizer, which this qzmtool was built without"},
      {"fit with it", check_mesh_optimizer(ConvertOption::fit, &WITH_OPTIMIZER), "", ""},
  };
  // Being allowed is the same as having no words. Up is case-sensitive ('Y' is refused), and 0
  // means as the file says. The scale refuses only 0 and magnitudes past 32767. Forward numbers
  // run from 0 to 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fault.ok(), std::string(c.seam_words).empty());
    EXPECT_EQ(option_fault_words(c.fault), c.seam_words);
    EXPECT_EQ(option_fault_words(c.fault, FLAGS), c.flag_words);
  }
  // the names are the library's numbers, in their order
  for (const char* name : {"-y", "+y", "-x", "+x"}) {
    ASSERT_TRUE(check_forward_name(name, &facing).ok());
    EXPECT_STREQ(forward_name(facing), name);
  }
  // Number 2 is neg_x, so the numbers follow the name order -y, +y, -x, +x from 0.
  ASSERT_TRUE(check_forward_number(2, &facing).ok());
  EXPECT_EQ(facing, Forward::neg_x);
  // the scale keeps qzm's own statuses
  EXPECT_EQ(check_scale_number(0).status, CONVERT_ERR_SCALE_INVALID);
  EXPECT_EQ(check_scale_number(32768).status, CONVERT_ERR_SCALE_TOO_LARGE);
  EXPECT_EQ(check_crease_degrees(200).status, CONVERT_OK);
}

// The whole set: the first fault in a fixed order, combinations included,
// and the scale given as a number becomes qzm's factor.
TEST(OptionChecks, TheWholeSetGivesItsFirstFaultAndTheScaleFactor) {
  // Each row sets a few fields on default options and names the libraries to check against. The
  // expected words are those of the first fault only.
  const struct {
    const char* name;
    void (*set)(ConvertOptions*);
    const ConvertLibraries* libraries;
    const char* words;
  } cases[] = {
      {"defaults", [](ConvertOptions*) {}, nullptr, ""},
      {"a negative crease is off", [](ConvertOptions* o) { o->crease = -5; }, nullptr, ""},
      {"crease NaN", [](ConvertOptions* o) { o->crease = std::nan(""); }, nullptr,
       "crease takes degrees from 0 to 180"},
      {"max faces without fit", [](ConvertOptions* o) { o->max_faces = 100; }, &WITH_OPTIMIZER, "max_faces needs fit"},
      {"max faces with fit", [](ConvertOptions* o) { o->max_faces = 100, o->fit = true; }, &WITH_OPTIMIZER, ""},
      {"max faces out of range before the missing fit", [](ConvertOptions* o) { o->max_faces = 70000; },
       &WITH_OPTIMIZER, "max_faces takes a number from 1 to 65535"},
      {"fit without the optimizer", [](ConvertOptions* o) { o->fit = true; }, &WITHOUT_OPTIMIZER,
       "fit needs the mesh optimizer, which this library was built without"},
      {"optimize without the optimizer", [](ConvertOptions* o) { o->optimize = true; }, &WITHOUT_OPTIMIZER,
       "optimize needs the mesh optimizer, which this library was built without"},
      {"up before crease", [](ConvertOptions* o) { o->up = 'q', o->crease = 500; }, nullptr, "up takes 'y' or 'z'"},
      {"scale 0", [](ConvertOptions* o) { o->scale = 0; }, nullptr, "Invalid numeric format on scaling parameter"},
      {"scale 0 with auto scale", [](ConvertOptions* o) { o->scale = 0, o->auto_scale = true; }, nullptr, ""},
      {"crease before scale", [](ConvertOptions* o) { o->scale = 0, o->crease = 181; }, nullptr,
       "crease takes degrees from 0 to 180"},
  };
  // The rows fix the order of the checks. Up is checked before crease and crease before scale. The
  // range of max_faces is checked before its need for fit. A negative crease counts as off, and a
  // scale of 0 is allowed once auto_scale is on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh defaults for each row, so no setting leaks from the row before.
    ConvertOptions options;
    c.set(&options);
    // The options go in by pointer because the check may rewrite them, as the scale below shows.
    EXPECT_EQ(option_fault_words(convert_check_options(&options, c.libraries)), c.words);
  }
  // The whole-set check accepts this scale and stores it back rounded to single precision.
  // -16777217 is not a float, and the nearest float is -16777216.
  ConvertOptions mirrored;
  mirrored.scale = -16777217;  // single precision makes it -16777216, as qzm's -S does
  ASSERT_TRUE(convert_check_options(&mirrored, nullptr).ok());
  EXPECT_EQ(mirrored.scale, -16777216);
}

}  // namespace
