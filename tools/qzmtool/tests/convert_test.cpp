// qzmtool convert end to end: qzm's bytes for qzm's inputs, paths as given,
// batches that survive bad files, and the command line's errors.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/convert_libraries.h"
#include "convert/formats.h"
#include "model_builder.h"
#include "support/triangle.h"
#include "tool_support.h"

namespace {

// Used where only part of a message or output is fixed.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Models with clipping at large scales and several objects.
void write_models(const ScratchDir& dir) {
  // The sample model is written in both of qzm's own formats, so each reader is compared on the
  // same geometry.
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  dir.write("SAMPLE.ASC", build_asc(sample_model()));
  std::vector<BuildObject> two = {make_sphere("BALL", 6, 8, 40.0f, true), make_fan("FAN", 9, 25.0f, false)};
  // The second object is moved 300 along x, far from the first, so the model spans a wide range.
  translate_object(two[1], 300.0f, -20.0f, 7.5f);
  dir.write("TWO.3DS", build_3ds(two));
  dir.write("TWO.ASC", build_asc(two));
}

TEST(ToolConvert, GivesQzmsBytesWithTheSameOptions) {
  ScratchDir dir;
  write_models(dir);
  // Option sets in qzm's own spelling: none, centring, and scales including a negative one and
  // 32767, the largest the command-line test accepts.
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"-C"}, {"-S100"}, {"-C", "-S-250"}, {"-C", "-S32767"}};
  for (const char* input : {"SAMPLE.3DS", "SAMPLE.ASC", "TWO.3DS", "TWO.ASC"}) {
    for (const std::vector<std::string>& qzm_options : option_sets) {
      std::vector<std::string> qzm_args = {input, "FROMQZM.QZM"};
      std::vector<std::string> tool_args = {"convert", "-q", input, "-o", "fromtool.qzm"};
      for (const std::string& o : qzm_options) {
        qzm_args.push_back(o);
        if (o == "-C") tool_args.push_back("--center");
        // "-S-250" becomes "--scale" "-250": the first two characters are cut off and the rest
        // becomes the value.
        if (o.starts_with("-S")) tool_args.insert(tool_args.end(), {"--scale", o.substr(2)});
      }
      SCOPED_TRACE(::testing::PrintToString(qzm_args));
      // The reference output, FROMQZM.QZM, comes from run_qzm given qzm's own arguments.
      const RunResult qzm = run_qzm(dir.path(), qzm_args);
      ASSERT_EQ(qzm.status, 0);
      const RunResult tool = run_qzmtool(dir.path(), tool_args);
      ASSERT_EQ(tool.status, 0) << tool.err;
      // Exact byte equality for each input and option set; the next check requires qzm's clipping
      // report on standard output and qzmtool's warning on standard error to appear together.
      EXPECT_EQ(dir.read("fromtool.qzm"), dir.read("FROMQZM.QZM"));
      // qzm's clipping warning is qzmtool's too
      EXPECT_EQ(contains(qzm.out, "clipped"), contains(tool.err, input + std::string(": warning: some coordinates")));
    }
  }
}

TEST(ToolConvert, PathsAreUsedExactlyAsGiven) {
  ScratchDir dir;
  mkdir(dir.file("Models").c_str(), 0755);
  dir.write("Models/box.3ds", triangle_3ds());
  // BOX.QZM differs from the default output name box.qzm only in case; it must keep its three
  // bytes.
  dir.write("Models/BOX.QZM", Bytes{'o', 'l', 'd'});
  // absolute paths, mixed case, beside the input by default
  const RunResult beside = run_qzmtool(dir.path(), {"convert", "-q", dir.file("Models/box.3ds")});
  ASSERT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(dir.read("Models/box.qzm"), triangle_qzm_scaled(1));
  EXPECT_EQ(dir.read("Models/BOX.QZM"), (Bytes{'o', 'l', 'd'}));
  // a name that exists only in another case is not found
  const RunResult other_case = run_qzmtool(dir.path(), {"convert", "-q", "models/BOX.3DS"});
  EXPECT_EQ(other_case.status, 1);
  EXPECT_EQ(other_case.err, "models/BOX.3DS: error: No such file or directory\n");
  // -o and -d, absolute and relative
  mkdir(dir.file("out").c_str(), 0755);
  ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "Models/box.3ds", "-o", dir.file("out/One.qzm")}).status, 0);
  // "--" ends the options, so what follows is taken as an input name.
  ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "-d", "out", "--", "Models/box.3ds"}).status, 0);
  EXPECT_EQ(dir.read("out/One.qzm"), triangle_qzm_scaled(1));
  EXPECT_EQ(dir.read("out/box.qzm"), triangle_qzm_scaled(1));
}

// A backslash is part of a name, not qzm's DOS separator: with both
// back\slash.3ds and back/slash.3ds present, the one named is read, by each
// of qzm's readers.
TEST(ToolConvert, ABackslashIsPartOfTheName) {
  const struct {
    const char* extension;
    std::vector<std::string> options;
  } cases[] = {{".3ds", {}}, {".3ds", {"--smoothing-groups"}}, {".asc", {}}, {".3ds", {"--crease", "180"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " " + ::testing::PrintToString(c.options));
    ScratchDir dir;
    // The C++ literal holds one backslash, so the file back\slash.3ds sits in the scratch folder
    // itself, not under back/.
    const std::string named = std::string("back\\slash") + c.extension;
    mkdir(dir.file("back").c_str(), 0755);
    if (std::string(c.extension) == ".3ds") {
      dir.write(named, triangle_3ds());
      // The file under back/ holds the larger sample model, so reading it instead would give bytes
      // unequal to the triangle's.
      dir.write(std::string("back/slash") + c.extension, build_3ds(sample_model()));
    } else {
      dir.write(named, triangle_asc());
      dir.write(std::string("back/slash") + c.extension, build_asc(sample_model()));
    }
    std::vector<std::string> args = {"convert", "-q", named};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(dir.exists("back\\slash.qzm"));
    EXPECT_TRUE(dir.read("back\\slash.qzm") == triangle_qzm_scaled(1)) << "another file was read";
    // An output inside back/ would show the backslash had been taken as a separator.
    EXPECT_FALSE(dir.exists("back/slash.qzm"));
  }
}

// A file name may hold any byte but "/": the JSON stays valid UTF-8 (a byte
// that is not UTF-8 becomes \udcXX) and each line of standard error stays
// one line that sends a terminal no escape.
struct NameCase {
  std::string stem;  // the name before ".3ds"
  std::string json;  // inside the JSON string
  std::string line;  // on standard error
};
// A valid UTF-8 name, as in the caf case, passes through both unchanged; in the quoted case JSON
// escapes both quote and backslash, while standard error only doubles the backslash.
const NameCase NAME_CASES[] = {
    {"bad\xff", "bad\\udcff", "bad\\xff"},
    {"cut\xc3", "cut\\udcc3", "cut\\xc3"},
    {"overlong\xc0\xaf", "overlong\\udcc0\\udcaf", "overlong\\xc0\\xaf"},
    {"new\nline", "new\\u000aline", "new\\nline"},
    {"esc\x1b[31mred", "esc\\u001b[31mred", "esc\\x1b[31mred"},
    {"c1\xc2\x9b", "c1\\u009b", "c1\\xc2\\x9b"},
    {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there", "say \"hi\" \\\\ there"},
};

TEST(ToolConvert, AnyFileNameKeepsJsonAndErrorLinesWhole) {
  for (const NameCase& c : NAME_CASES) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    dir.write(c.stem + ".3ds", triangle_3ds());
    const RunResult r =
        run_qzmtool(dir.path(), {"convert", "-q", "--json", c.stem + ".3ds", "gone " + c.stem + ".3ds"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gone " + c.line + ".3ds: error: No such file or directory\n");
    const std::vector<std::string> json = lines_of(r.out);
    // Exactly one JSON line per input: a name with a raw newline must not split its line.
    ASSERT_EQ(json.size(), 2u) << r.out;
    EXPECT_TRUE(json[0].starts_with("{\"input\": \"" + c.json + ".3ds\", \"output\": \"" + c.json +
                                    ".qzm\", \"status\": \"ok\", "))
        << json[0];
    // A failed input has null for its output.
    EXPECT_TRUE(json[1].starts_with("{\"input\": \"gone " + c.json + ".3ds\", \"output\": null, ")) << json[1];
    EXPECT_TRUE(dir.read(c.stem + ".qzm") == triangle_qzm_scaled(1));
  }
}

TEST(ToolConvert, ABatchConvertsEveryGoodFileAndNamesTheBadOnes) {
  ScratchDir dir;
  write_models(dir);
  // A few bytes that the reader rejects as malformed or cut short.
  dir.write("cut.3ds", Bytes{0x4D, 0x4D, 0x02, 0x00, 0x00, 0x00});
  dir.write("notes.txt", std::string("not a model"));
  // A folder with a model's extension fails as a directory rather than being read.
  mkdir(dir.file("folder.3ds").c_str(), 0755);
  // Six inputs, two of them good, with two jobs; there is no -q, so progress lines appear on
  // standard error.
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-j", "2", "SAMPLE.3DS", "cut.3ds", "TWO.ASC", "none.asc",
                                               "folder.3ds", "notes.txt", "--json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(dir.exists("SAMPLE.qzm"));
  EXPECT_TRUE(dir.exists("TWO.qzm"));
  for (const char* absent : {"cut.qzm", "none.qzm", "notes.qzm"}) EXPECT_FALSE(dir.exists(absent)) << absent;
  for (const char* line :
       {"cut.3ds: error: malformed or cut short\n", "none.asc: error: No such file or directory\n",
        "folder.3ds: error: is a directory\n", "notes.txt: error: unknown format '.txt' (see qzmtool formats)\n"}) {
    EXPECT_TRUE(contains(r.err, line)) << line << "\n" << r.err;
  }
  // plain progress lines, then the summary
  EXPECT_TRUE(contains(r.err, "[6/6] ")) << r.err;
  // The summary counts all six inputs: SAMPLE.3DS and TWO.ASC convert and the other four fail.
  EXPECT_TRUE(contains(r.err, "qzmtool convert: 2 of 6 converted, 4 failed, 0 with warnings")) << r.err;
  // one JSON object per file, in the order given
  const std::vector<std::string> json = lines_of(r.out);
  // The JSON lines keep the command line's order even with two jobs running.
  ASSERT_EQ(json.size(), 6u) << r.out;
  EXPECT_TRUE(
      json[0].starts_with("{\"input\": \"SAMPLE.3DS\", \"output\": \"SAMPLE.qzm\", \"status\": \"ok\", "
                          "\"message\": \"\", \"vertices\": 276, \"faces\": 400, "
                          "\"texture_coordinates\": true, \"warnings\": [], \"milliseconds\": "))
      << json[0];
  EXPECT_TRUE(
      json[1].starts_with("{\"input\": \"cut.3ds\", \"output\": null, \"status\": \"error\", "
                          "\"message\": \"malformed or cut short\""))
      << json[1];
}

TEST(ToolConvert, OneOrTwoJobsWriteTheSameFiles) {
  ScratchDir dir;
  write_models(dir);
  const std::vector<std::string> inputs = {"SAMPLE.3DS", "SAMPLE.ASC", "TWO.3DS", "TWO.ASC"};
  for (const char* jobs : {"1", "2"}) {
    // Each job count writes into its own folder, j1 or j2, for the comparison after the loop.
    mkdir(dir.file(std::string("j") + jobs).c_str(), 0755);
    std::vector<std::string> args = {
        "convert", "-q", "--center", "--scale", "50", "-j", jobs, "-d", std::string("j") + jobs};
    args.insert(args.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(run_qzmtool(dir.path(), args).status, 2);  // SAMPLE.3DS and SAMPLE.ASC both write SAMPLE.qzm
    // Erasing index 10 removes SAMPLE.ASC; TWO.3DS then moves to 10 and TWO.ASC to 11, which the
    // next erase removes.
    args.erase(args.begin() + 10);                       // drop SAMPLE.ASC
    args.erase(args.begin() + 11);                       // drop TWO.ASC
    ASSERT_EQ(run_qzmtool(dir.path(), args).status, 0);
  }
  for (const char* name : {"SAMPLE.qzm", "TWO.qzm"}) {
    // Both job counts must give byte-identical files.
    EXPECT_EQ(dir.read(std::string("j1/") + name), dir.read(std::string("j2/") + name)) << name;
  }
}

// A conversion that hangs is given up after its time; the batch goes on.
// An input that is itself a pipe is refused at once: no worker waits on it.
TEST(ToolConvert, AHangingConversionIsGivenUpWithoutOutput) {
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  ASSERT_EQ(mkfifo(dir.file("pipe.3ds").c_str(), 0600), 0);  // opening it would wait for a writer
  // The one-second timeout keeps the run short should the pipe ever be opened.
  RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--timeout", "1", "pipe.3ds", "SAMPLE.3DS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pipe.3ds: error: not a regular file (read a pipe as -, standard input)\n");
  EXPECT_FALSE(dir.exists("pipe.qzm"));
  // SAMPLE.3DS, named after the pipe, still converts.
  EXPECT_TRUE(dir.exists("SAMPLE.qzm"));
#ifdef QZM_WITH_ASSIMP
  // a model whose buffer is a pipe hangs inside the import library
  ASSERT_EQ(mkfifo(dir.file("pipe.bin").c_str(), 0600), 0);
  dir.write("hang.gltf", std::string(HANGING_GLTF));
  r = run_qzmtool(dir.path(), {"convert", "-q", "--timeout", "1", "hang.gltf", "SAMPLE.3DS"});
  EXPECT_EQ(r.status, 1);
  // The time in the message is the --timeout value given.
  EXPECT_EQ(r.err, "hang.gltf: error: gave up after 1 s (--timeout)\n");
  EXPECT_FALSE(dir.exists("hang.qzm"));
#endif
}

TEST(ToolConvert, AConversionOverItsMemoryLimitFailsAlone) {
#ifdef QZM_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than a memory limit allows";
#else
  ScratchDir dir;
  dir.write("big.3ds", over_memory_3ds());
  dir.write("small.3ds", triangle_3ds());
  // Only big.3ds is expected to go over the 64 given to --memory-limit; small.3ds, in the same
  // batch, must still convert.
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "--memory-limit", "64", "big.3ds", "small.3ds"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "big.3ds: error: not enough memory (--memory-limit 64)\n");
  EXPECT_FALSE(dir.exists("big.qzm"));
  EXPECT_TRUE(dir.exists("small.qzm"));
#endif
}

// Under --memory-limit the import library's failed allocations crash it (a
// null from malloc) or become errors of its own: either way the message says
// the limit was reached, and a crash adds the last line the conversion wrote
// to its standard error (with --verbose, the library's log, passed on).
TEST(ToolConvert, AnImporterOutOfMemorySaysSo) {
#if defined(QZM_SANITIZED) || !defined(QZM_WITH_ASSIMP)
  GTEST_SKIP() << "needs the import library and a memory limit, which the sanitizers rule out";
#else
  ScratchDir dir;
  dir.write("m.glb", build_glb(sample_model()));
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "quiet");
    // The limit of 16 is the value the expected message repeats.
    std::vector<std::string> args = {"convert", "-q", "--memory-limit", "16", "m.glb"};
    if (verbose) args.push_back("--verbose");
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(dir.exists("m.qzm"));
    const std::vector<std::string> lines = lines_of(r.err);
    // The error line is searched for, since with --verbose other lines can come before it.
    const auto error = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.starts_with("m.glb: error: "); });
    ASSERT_NE(error, lines.end()) << r.err;
    EXPECT_TRUE(error->starts_with("m.glb: error: the conversion ran out of its memory limit (--memory-limit 16)"))
        << *error;
    // The last-words check applies only with --verbose and when the error reports a signal, that
    // is, when the importer crashed rather than returning an error.
    if (!verbose || error->find(" (signal ") == std::string::npos) continue;
    // The error must not be the first line, so that error - 1 names a real line.
    ASSERT_NE(error, lines.begin()) << "no log came through";
    EXPECT_TRUE(error->ends_with("; last words: \"" + *(error - 1) + "\"")) << *error;
  }
#endif
}

TEST(ToolConvert, CommandLineErrorsExitTwoAndConvertNothing) {
  ScratchDir dir;
  dir.write("a.3ds", triangle_3ds());
  dir.write("b.3ds", triangle_3ds());
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"convert"}, "no input file"},
      {{"convert", "a.3ds", "b.3ds", "-o", "x.qzm"}, "--output takes one input only"},
      {{"convert", "a.3ds", "--scale", "0"}, "--scale: Invalid numeric format on scaling parameter: '0'"},
      {{"convert", "a.3ds", "--scale", "12x"}, "--scale: Invalid numeric format on scaling parameter: '12x'"},
      {{"convert", "a.3ds", "--scale", "32768"}, "--scale: Scaling multiplication factor is too large (at most 32767)"},
      {{"convert", "a.3ds", "--scale", "99999999999"}, "--scale: Scaling multiplication factor is too large"},
      {{"convert", "a.3ds", "--format", "xyz"},
       "--format takes 3ds, asc or another extension that qzmtool formats lists, not 'xyz'"},
      // the seam's checks in qzmtool's names
      {{"convert", "a.3ds", "--crease", "abc"}, "--crease takes degrees from 0 to 180, not 'abc'"},
      {{"convert", "a.3ds", "--crease", "nan"}, "--crease takes degrees from 0 to 180, not 'nan'"},
      {{"convert", "a.3ds", "--crease", "180.5"}, "--crease takes degrees from 0 to 180, not '180.5'"},
      {{"convert", "a.3ds", "--max-faces", "0"}, "--max-faces takes a number from 1 to 65535"},
      {{"convert", "a.3ds", "--max-faces", "65536"}, "--max-faces takes a number from 1 to 65535"},
      {{"convert", "a.3ds", "--max-faces", "10"}, "--max-faces needs --fit"},
      {{"convert", "a.3ds", "--up", "Y"}, "--up takes y or z, not 'Y'"},
      {{"convert", "a.3ds", "--up", ""}, "--up takes y or z, not ''"},
      {{"convert", "a.3ds", "--forward", "x"}, "--forward takes -y, +y, -x or +x, not 'x'"},
      {{"convert", "a.3ds", "--forward", "-Y"}, "--forward takes -y, +y, -x or +x, not '-Y'"},
      {{"convert", "a.3ds", "--frobnicate"}, "unknown option '--frobnicate'\n"},
      {{"convert", "a.3ds", "-x"}, "unknown option -x"},
      {{"convert", "a.3ds", "-j"}, "option -j needs a value"},
      {{"convert", "a.3ds", "-j", "0"}, "--jobs takes a number from 1 to 1024"},
      {{"convert", "a.3ds", "./a.3ds"}, "a.3ds and ./a.3ds would both write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run_qzmtool(dir.path(), c.args);
    EXPECT_EQ(r.status, 2);
    // Only the text after "qzmtool convert: " is fixed and more may follow; the unknown-option
    // case includes the newline, so its line must end there.
    EXPECT_TRUE(contains(r.err, std::string("qzmtool convert: ") + c.message)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // After every failing case only the two inputs remain: nothing was converted.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.3ds", "b.3ds"}));
  const RunResult help = run_qzmtool(dir.path(), {"convert", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: qzmtool convert [OPTIONS] INPUT...\n"));
  const RunResult version = run_qzmtool(dir.path(), {"convert", "--version"});
  // Standard output for --version is compared in full.
  EXPECT_EQ(version.out, "qzmtool convert 1.15\n");
}

TEST(ToolConvert, FormatsListsQzmsOwnReadersFirst) {
  ScratchDir dir;
  const RunResult r = run_qzmtool(dir.path(), {"formats"});
  EXPECT_EQ(r.status, 0);
  // The two built-in readers lead the list, ahead of any other format.
  EXPECT_TRUE(
      r.out.starts_with("3ds\tqzm's own reader: 3D Studio mesh file\tz up\n"
                        "asc\tqzm's own reader: 3D Studio ASCII export\tz up\n"))
      << r.out;
}

// The list is the seam's table, line for line; built with the import
// library it holds every format the README names.
TEST(ToolConvert, FormatsListsTheTableOfFormats) {
  ScratchDir dir;
  const RunResult r = run_qzmtool(dir.path(), {"formats"});
  // The expected text is built from the same table that qzmtool lists, one tab-separated line per
  // entry.
  const std::vector<FormatEntry> table = format_table(convert_libraries());
  std::string expected;
  bool imports = false;
  for (const FormatEntry& entry : table) {
    expected += entry.name + "\t" + entry.description + "\t" + format_up_words(entry) + "\n";
    // Set once any entry is read by the import library.
    imports = imports || entry.reader == FormatReader::import_library;
  }
  // With no import-library entry, the list ends with this one note.
  if (!imports) expected += "(built without the model import library: no other formats)\n";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
  if (!imports) return;
  // With the import library, every format named here must be found in the table.
  for (const char* promised : {"gltf", "glb", "obj", "fbx", "dae", "ply", "stl"}) {
    EXPECT_NE(format_named(table, promised), nullptr) << promised;
  }
}

}  // namespace
