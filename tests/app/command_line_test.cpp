// The command line through the real binary: usage and help, options, the S
// number rule, extension tests, probing, output names, over-long names and
// the exit status of every ending; plus the S number reader on its own.
#include <gtest/gtest.h>

#include <climits>

#include "convert/naming.h"
#include "support/cli_runs.h"

namespace {

// The exact help text expected after the banner, compared as one string, so any change to the
// program's help, down to spacing and the final newline, has to be made here too for every case
// that expects it.
const std::string USAGE =
    "Usage: QZM <file> {options}\n"
    "Options: (preceded by '/' or '-')\n"
    "\n"
    "                 [File Specifiers]\n"
    "<file> specifies <infile> [outfile]\n"
    "   <infile>: input filename\n"
    "   [outfile]: optional output filename.\n"
    "\n"
    "                 [Options]\n"
    " -C       Center the object around the origin\n"
    " -S<num>  Object scaling value. Defaults to 1, maximum is 32767\n"
    "\n"
    "                 [Help]\n"
    " [-h | -?]  displays this help.\n";

// Messages of the endings that stop before converting; every case below that expects one also
// expects status 1 and a directory holding only its inputs.
const std::string NOT_FOUND = "File format could not be determined or file not found.\n";
const std::string BAD_SCALE = "Invalid numeric format on scaling parameter\n";
const std::string TOO_LARGE = "Scaling multiplication factor is too large\n";
const std::string TOO_LONG = "File name too long\n";

// One run of the binary in a fresh directory: the inputs are made first, args are passed as given,
// then stdout, the exit status and the full file listing are checked. Each after list here is
// written in sorted path order and compared whole, so a run that leaves any unexpected file fails.
struct RunCase {
  const char* name;
  std::vector<InputFile> inputs;
  std::vector<std::string> args;
  std::string out;  // stdout after the banner
  int status;
  std::vector<std::string> after;  // every file once the run has ended
  // Left empty, no bytes are checked, so most cases stop at the listing.
  std::string written = "";        // a file whose bytes are checked
  Bytes bytes = {};
};

// Each case gets its own ScratchDir, so no file one case writes can be probed, listed or
// overwritten by another.
void check_runs(const std::vector<RunCase>& cases) {
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    make_inputs(dir, c.inputs);
    const RunResult run = run_qzm(dir.path(), c.args);
    // The banner comes first on every ending, help and errors included, so out holds only the text
    // after it.
    EXPECT_EQ(run.out, BANNER + c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(all_files(dir), c.after);
    // Skipped when the file is absent, since the listing check above already reports that.
    if (!c.written.empty() && dir.exists(c.written)) {
      // Compared as hex text, so a mismatch prints the bytes readably.
      EXPECT_EQ(hex_string(dir.read(c.written)), hex_string(c.bytes));
    }
  }
}

// Single-triangle inputs shared by many cases; BOX_RUN is the console text of a good BOX.3DS to
// BOX.QZM conversion, for cases whose options change only the bytes written.
const InputFile BOX_3DS{"BOX.3DS", Content::Triangle3ds};
const InputFile BOX_ASC{"BOX.ASC", Content::TriangleAsc};
const std::string BOX_RUN = converted_output("BOX.3DS", "BOX.QZM");

}  // namespace

// Arguments are taken left to right and the first ending reached decides: -H before -S0 prints the
// help with status 0, while -S0 before -H stops at the bad scale with status 1. An empty command
// line also prints the help. -HELP counts as help just as /CENTER counts as C, so letters after an
// option's own are not checked. No case here writes a file.
TEST(CommandLine, UsageAndHelp) {
  check_runs({
      {"empty command line", {BOX_3DS}, {}, USAGE, 0, {"BOX.3DS"}},
      {"-h", {BOX_3DS}, {"-h"}, USAGE, 0, {"BOX.3DS"}},
      {"-?", {BOX_3DS}, {"-?"}, USAGE, 0, {"BOX.3DS"}},
      {"/H", {BOX_3DS}, {"/H"}, USAGE, 0, {"BOX.3DS"}},
      {"-HELP after a good input", {BOX_3DS}, {"BOX.3DS", "-HELP"}, USAGE, 0, {"BOX.3DS"}},
      {"help before a bad scale", {BOX_3DS}, {"-H", "-S0"}, USAGE, 0, {"BOX.3DS"}},
      {"bad scale before help", {BOX_3DS}, {"-S0", "-H"}, BAD_SCALE, 1, {"BOX.3DS"}},
  });
}

// S is checked as it is read: zero or no digits gives BAD_SCALE, above 32767 gives TOO_LARGE, and
// negative values of any size pass. Digits stop at the first non-digit, so -S12ABC scales by 12,
// and a later good S replaces an earlier one. Out-of-range text saturates instead of wrapping:
// after a 32-bit wrap 4294967296 would be 0 and 4294967301 would be 5, yet both end TOO_LARGE.
// Options with unknown letters, and a lone - or /, are skipped.
TEST(CommandLine, OptionsAndScaleNumbers) {
  // A successful run leaves the input and BOX.QZM.
  const std::vector<std::string> box_out{"BOX.3DS", "BOX.QZM"};
  check_runs({
      {"lower case",
       {BOX_3DS},
       {"box.3ds", "-c", "-s10"},
       BOX_RUN,
       0,
       box_out,
       "BOX.QZM",
       // centered on (1/3, 1/3, 0), times 10, truncated toward zero
       triangle_qzm(6, -3, -3, 6, -3, -3)},
      {"-CENTER counts as C",
       {BOX_3DS},
       {"BOX.3DS", "/CENTER", "-S10"},
       BOX_RUN,
       0,
       box_out,
       "BOX.QZM",
       triangle_qzm(6, -3, -3, 6, -3, -3)},
      {"-S32767", {BOX_3DS}, {"BOX.3DS", "-S32767"}, BOX_RUN, 0, box_out, "BOX.QZM", triangle_qzm_scaled(32767)},
      {"-S32768", {BOX_3DS}, {"BOX.3DS", "-S32768"}, TOO_LARGE, 1, {"BOX.3DS"}},
      {"-S-40", {BOX_3DS}, {"BOX.3DS", "-S-40"}, BOX_RUN, 0, box_out, "BOX.QZM", triangle_qzm_scaled(-40)},
      {"-S+7", {BOX_3DS}, {"BOX.3DS", "-S+7"}, BOX_RUN, 0, box_out, "BOX.QZM", triangle_qzm_scaled(7)},
      {"-S12ABC", {BOX_3DS}, {"BOX.3DS", "-S12ABC"}, BOX_RUN, 0, box_out, "BOX.QZM", triangle_qzm_scaled(12)},
      {"last good S wins",
       {BOX_3DS},
       {"-S5", "BOX.3DS", "-S-2"},
       BOX_RUN,
       0,
       box_out,
       "BOX.QZM",
       triangle_qzm_scaled(-2)},
      {"-S0 ends before the name", {BOX_3DS}, {"-S0", "BOX.3DS"}, BAD_SCALE, 1, {"BOX.3DS"}},
      {"bare -S", {BOX_3DS}, {"BOX.3DS", "-S"}, BAD_SCALE, 1, {"BOX.3DS"}},
      {"-SX", {BOX_3DS}, {"BOX.3DS", "-SX"}, BAD_SCALE, 1, {"BOX.3DS"}},
      {"-S then 5 apart", {BOX_3DS}, {"BOX.3DS", "-S", "5"}, BAD_SCALE, 1, {"BOX.3DS"}},
      {"huge S saturates", {BOX_3DS}, {"BOX.3DS", "-S99999999999"}, TOO_LARGE, 1, {"BOX.3DS"}},
      {"2^32 does not wrap to 0", {BOX_3DS}, {"BOX.3DS", "-S4294967296"}, TOO_LARGE, 1, {"BOX.3DS"}},
      {"2^32+5 does not wrap to 5", {BOX_3DS}, {"BOX.3DS", "-S4294967301"}, TOO_LARGE, 1, {"BOX.3DS"}},
      // saturates at -2147483648: every nonzero coordinate clips to -32767
      {"huge negative S",
       {BOX_3DS},
       {"BOX.3DS", "-S-99999999999"},
       BOX_RUN + console::CLIPPED_WARNING,
       0,
       box_out,
       "BOX.QZM",
       triangle_qzm_scaled(-32767)},
      {"unknown options are ignored",
       {BOX_3DS},
       {"-", "/", "-X", "BOX.3DS", "-Q9"},
       BOX_RUN,
       0,
       box_out,
       "BOX.QZM",
       triangle_qzm_scaled(1)},
  });
}

// A .3DS or .ASC extension picks the reader even against -F, and -F takes the format from the
// letters that follow it, so -FASC3DS reads ASC. A name without an extension is probed; with both
// BOX.3DS and a plain-text BOX.ASC present the .3DS is converted. X.D\BOX ends NOT_FOUND although
// X.D/BOX.3DS exists, and a first argument starting with / is an option, so it names no input,
// like the option-only command lines.
TEST(CommandLine, FormatChoiceAndProbing) {
  // Console text of a good BOX.ASC to BOX.QZM conversion.
  const std::string asc_run = converted_output("BOX.ASC", "BOX.QZM");
  check_runs({
      {"extension beats F",
       {BOX_ASC},
       {"BOX.ASC", "-F3DS"},
       asc_run,
       0,
       {"BOX.ASC", "BOX.QZM"},
       "BOX.QZM",
       triangle_qzm_scaled(1)},
      {"-FASC3DS is ASC",
       {{"BOX", Content::TriangleAsc}},
       {"BOX", "-FASC3DS"},
       converted_output("BOX", "BOX.QZM"),
       0,
       {"BOX", "BOX.QZM"},
       "BOX.QZM",
       triangle_qzm_scaled(1)},
      {"both extensions: ASC, first .ASC replaced",
       {{"X.3DS.ASC", Content::TriangleAsc}},
       {"X.3DS.ASC"},
       converted_output("X.3DS.ASC", "X.3DS.QZM"),
       0,
       {"X.3DS.ASC", "X.3DS.QZM"}},
      {"probe finds .3DS", {BOX_3DS}, {"BOX"}, BOX_RUN, 0, {"BOX.3DS", "BOX.QZM"}},
      {"probe finds .ASC", {BOX_ASC}, {"BOX"}, asc_run, 0, {"BOX.ASC", "BOX.QZM"}},
      {"probe prefers .3DS",
       {BOX_3DS, {"BOX.ASC", Content::Text}},
       {"BOX"},
       BOX_RUN,
       0,
       {"BOX.3DS", "BOX.ASC", "BOX.QZM"}},
      {"probe finds nothing", {{"BOX", Content::Triangle3ds}}, {"BOX"}, NOT_FOUND, 1, {"BOX"}},
      {"unknown extension", {{"BOX.DAT", Content::Triangle3ds}}, {"BOX.DAT"}, NOT_FOUND, 1, {"BOX.DAT"}},
      {"dot in a directory part", {{"X.D/BOX.3DS", Content::Triangle3ds}}, {"X.D\\BOX"}, NOT_FOUND, 1, {"X.D/BOX.3DS"}},
      {"options only", {BOX_3DS}, {"-C"}, NOT_FOUND, 1, {"BOX.3DS"}},
      {"F option alone", {BOX_3DS}, {"-F3DS"}, NOT_FOUND, 1, {"BOX.3DS"}},
      {"leading slash is an option",
       {{"MODELS/BOX.3DS", Content::Triangle3ds}},
       {"/MODELS/BOX.3DS"},
       NOT_FOUND,
       1,
       {"MODELS/BOX.3DS"}},
  });
}

// Each plain argument after the input replaces the output name, so only C.QZM is created. Without
// one, the name is cut at the first .3DS found anywhere in the input, even in a folder part, and
// .QZM is added: X.3DS\BOX.3DS gives X.QZM and BOX.3DS.OLD gives BOX.QZM. With -F and no known
// extension, a dot in the last part is replaced (BOX.TXT to BOX.QZM) while a dot only in a folder
// is kept (X.D/BOX to X.D/BOX.QZM). A typed output is created in its own case but shown
// upper-cased on the console.
TEST(CommandLine, OutputNames) {
  check_runs({
      {"last name wins",
       {{"A.3DS", Content::Triangle3ds}},
       {"A.3DS", "B.QZM", "C.QZM"},
       converted_output("A.3DS", "C.QZM"),
       0,
       {"A.3DS", "C.QZM"},
       "C.QZM",
       triangle_qzm_scaled(1)},
      {"first extension, in a directory",
       {{"X.3DS/BOX.3DS", Content::Triangle3ds}},
       {"X.3DS\\BOX.3DS"},
       converted_output("X.3DS\\BOX.3DS", "X.QZM"),
       0,
       {"X.3DS/BOX.3DS", "X.QZM"}},
      {"output used as typed, created in its own case",
       {BOX_3DS},
       {"BOX.3DS", "out"},
       converted_output("BOX.3DS", "OUT"),
       0,
       {"BOX.3DS", "out"},
       "out",
       triangle_qzm_scaled(1)},
      {"tail behind the extension dropped",
       {{"BOX.3DS.OLD", Content::Triangle3ds}},
       {"BOX.3DS.OLD"},
       converted_output("BOX.3DS.OLD", "BOX.QZM"),
       0,
       {"BOX.3DS.OLD", "BOX.QZM"}},
      {"F option, other extension",
       {{"BOX.DAT", Content::Triangle3ds}},
       {"BOX.DAT", "-F3DS"},
       converted_output("BOX.DAT", "BOX.QZM"),
       0,
       {"BOX.DAT", "BOX.QZM"},
       "BOX.QZM",
       triangle_qzm_scaled(1)},
      {"F option, no extension",
       {{"BOX", Content::Triangle3ds}},
       {"-F3DS", "BOX"},
       converted_output("BOX", "BOX.QZM"),
       0,
       {"BOX", "BOX.QZM"}},
      {"F option, dot only in a directory",
       {{"X.D/BOX", Content::Triangle3ds}},
       {"X.D/BOX", "-F3DS"},
       converted_output("X.D/BOX", "X.D/BOX.QZM"),
       0,
       {"X.D/BOX", "X.D/BOX.QZM"}},
      {"F option, dot in the last name only",
       {{"X.D/BOX.TXT", Content::Triangle3ds}},
       {"X.D/BOX.TXT", "-F3DS"},
       converted_output("X.D/BOX.TXT", "X.D/BOX.QZM"),
       0,
       {"X.D/BOX.QZM", "X.D/BOX.TXT"}},
  });
}

// Every argument, option or name, is capped at 63 characters, and so are the names the program
// makes from them: a 59-letter stem plus .3DS or .QZM is 63 and passes, a 60-letter one is 64 and
// ends TOO_LONG. A probed name and a derived output are checked after their extension is added,
// while a typed output spares the derivation. The first failing argument decides, as with the
// help.
TEST(CommandLine, NameLengthLimits) {
  // a59 plus .3DS is 63 characters, a60 plus .3DS is 64.
  const std::string a59(59, 'A');
  const std::string a60(60, 'A');
  // 2 + 61 + 1 = 64 characters, so its first 63 make an option right at the limit.
  const std::string c62 = "-C" + std::string(61, 'X') + "Y";
  check_runs({
      {"63-character input",
       {{a59 + ".3DS", Content::Triangle3ds}},
       {a59 + ".3DS"},
       converted_output(a59 + ".3DS", a59 + ".QZM"),
       0,
       {a59 + ".3DS", a59 + ".QZM"}},
      {"64-character input", {{a60 + ".3DS", Content::Triangle3ds}}, {a60 + ".3DS"}, TOO_LONG, 1, {a60 + ".3DS"}},
      {"64-character output", {BOX_3DS}, {"BOX.3DS", a60 + ".QZM"}, TOO_LONG, 1, {"BOX.3DS"}},
      {"63-character option", {BOX_3DS}, {"BOX.3DS", c62.substr(0, 63)}, BOX_RUN, 0, {"BOX.3DS", "BOX.QZM"}},
      {"64-character option", {BOX_3DS}, {"BOX.3DS", c62 + "Z"}, TOO_LONG, 1, {"BOX.3DS"}},
      {"long argument after a bad one", {BOX_3DS}, {"-S0", a60 + ".3DS"}, BAD_SCALE, 1, {"BOX.3DS"}},
      {"bad one after a long argument", {BOX_3DS}, {a60 + ".3DS", "-S0"}, TOO_LONG, 1, {"BOX.3DS"}},
      {"probe of 59 characters",
       {{a59 + ".3DS", Content::Triangle3ds}},
       {a59},
       converted_output(a59 + ".3DS", a59 + ".QZM"),
       0,
       {a59 + ".3DS", a59 + ".QZM"}},
      {"probe of 60 characters", {{a60 + ".3DS", Content::Triangle3ds}}, {a60}, TOO_LONG, 1, {a60 + ".3DS"}},
      {"derived output of 63",
       {{a59, Content::Triangle3ds}},
       {a59, "-F3DS"},
       converted_output(a59, a59 + ".QZM"),
       0,
       {a59, a59 + ".QZM"}},
      {"derived output of 64", {{a60, Content::Triangle3ds}}, {a60, "-F3DS"}, TOO_LONG, 1, {a60}},
      {"derived output of 64 from a short extension",
       {{a60 + ".D", Content::Triangle3ds}},
       {a60 + ".D", "-F3DS"},
       TOO_LONG,
       1,
       {a60 + ".D"}},
      {"long derivation is fine with an output",
       {{a60, Content::Triangle3ds}},
       {a60, "-F3DS", "OUT"},
       converted_output(a60, "OUT"),
       0,
       {a60, "OUT"}},
  });
}

// A missing input prints the loading line then the opening error, an unreadable 3DS the reading
// error, and an output in a folder that does not exist prints the full conversion text before the
// saving error. Each ends with status 1 and leaves no output file.
TEST(CommandLine, FailedFilesEndWithStatusOne) {
  check_runs({
      {"missing 3DS", {}, {"BOX.3DS"}, console::loading("BOX.3DS") + console::ERROR_OPENING, 1, {}},
      {"missing ASC", {}, {"BOX.ASC"}, console::loading("BOX.ASC") + console::ERROR_OPENING, 1, {}},
      {"missing file with F", {}, {"BOX", "-FASC"}, console::loading("BOX") + console::ERROR_OPENING, 1, {}},
      {"unreadable 3DS",
       {{"BOX.3DS", Content::ShortChunk}},
       {"BOX.3DS"},
       console::loading("BOX.3DS") + console::ERROR_READING,
       1,
       {"BOX.3DS"}},
      {"output directory missing",
       {BOX_3DS},
       {"BOX.3DS", "NODIR\\OUT.QZM"},
       converted_output("BOX.3DS", "NODIR\\OUT.QZM") + console::error_saving("NODIR\\OUT.QZM"),
       1,
       {"BOX.3DS"}},
  });
}

// parse_scale_number skips leading white space, takes at most one sign, then digits up to the
// first other character; text with no digits gives 0, and values past the 32-bit range stop at
// INT32_MAX or INT32_MIN instead of wrapping. Through the S option, 0 then ends BAD_SCALE and
// INT32_MAX ends TOO_LARGE, as the runs above show.
TEST(ScaleNumber, ReadsLikeTheSOption) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"", 0},
      {"X", 0},
      {"-", 0},
      {"+-5", 0},
      {"--5", 0},
      {"12ABC", 12},
      {"+7", 7},
      {"-40", -40},
      {"007", 7},
      {"1 2", 1},
      {" \t\n\v\f\r9", 9},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"4294967301", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"-99999999999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_scale_number(c.text), c.expected);
  }
}
