// qzmtool's command line: usage errors exit 2 and name what was wrong.
#include <gtest/gtest.h>

#include "model_builder.h"
#include "tool_support.h"

namespace {

// Each argument list is a mistake in how qzmtool is called: no command, no input, an unknown
// command, an operand too many, an option the command does not take, a --size that is refused (7,
// 4097 and the trailing "x" of 12x), an option left without its value, and a --center given with a
// QZM input. Every one must exit 2, the status kept for usage errors, as opposed to 1 for a file
// that fails.
TEST(ToolCommandLine, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"convert"},
      {"nosuch", "SAMPLE.3DS"},
      {"info"},
      {"info", "SAMPLE.3DS", "OTHER.3DS"},
      {"info", "--size", "32", "SAMPLE.3DS"},
      {"export", "SAMPLE.QZM"},
      {"render", "SAMPLE.3DS", "out.png", "--size", "7"},
      {"render", "SAMPLE.3DS", "out.png", "--size", "4097"},
      {"render", "SAMPLE.3DS", "out.png", "--size", "12x"},
      {"render", "SAMPLE.3DS", "out.png", "--size"},
      {"render", "SAMPLE.3DS", "out.png", "--view", "back"},
      {"render", "SAMPLE.3DS", "out.png", "--json"},
      {"view"},
      {"view", "SAMPLE.3DS", "out.png"},
      {"view", "SAMPLE.3DS", "-o"},
      {"view", "SAMPLE.3DS", "--scale", "0"},
      {"view", "SAMPLE.3DS", "--scale", "32768"},
      {"view", "SAMPLE.3DS", "--scale"},
      {"view", "SAMPLE.3DS", "--size", "64"},
      {"view", "SAMPLE.QZM", "--center"},
  };
  // Only SAMPLE.3DS exists, so the cases naming SAMPLE.QZM still expect 2: the call is refused
  // before any input is looked for.
  ScratchDir dir;
  dir.write("SAMPLE.3DS", build_3ds(sample_model()));
  for (const std::vector<std::string>& args : cases) {
    std::string joined;
    // The joined words only label a failing case in the trace, so the trailing space does no harm.
    for (const std::string& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");  // usage goes to standard error
    // Neither render's named PNG nor an HTML page named after the input may appear: a refused call
    // writes nothing.
    EXPECT_FALSE(dir.exists("out.png"));
    EXPECT_FALSE(dir.exists("SAMPLE.html"));
  }
}

// A long option that is not known suggests the command's options it begins,
// else those within two edits; one known but without its value says so.
TEST(ToolCommandLine, AnUnknownOptionSuggestsTheNearOnes) {
  // Only the first line is compared, so any hint lines printed after it are free to change.
  const struct {
    std::vector<std::string> args;
    std::string first_line;  // of standard error
  } cases[] = {
      {{"convert", "--scael", "3", "a.3ds"}, "qzmtool convert: unknown option '--scael' (did you mean --scale?)"},
      {{"convert", "--scael=3", "a.3ds"}, "qzmtool convert: unknown option '--scael' (did you mean --scale?)"},
      {{"convert", "--jbos", "2", "a.3ds"}, "qzmtool convert: unknown option '--jbos' (did you mean --jobs?)"},
      {{"convert", "--keepextension", "a.3ds"},
       "qzmtool convert: unknown option '--keepextension' (did you mean --keep-extension?)"},
      // getopt takes a unique beginning itself; an ambiguous one names them all
      {{"convert", "--m", "3", "a.3ds"},
       "qzmtool convert: unknown option '--m' (did you mean --max-faces or --memory-limit?)"},
      // only the command's own options are suggested
      {{"convert", "--sizee", "3", "a.3ds"}, "qzmtool convert: unknown option '--sizee'"},
      {{"render", "a.3ds", "x.png", "--sise", "64"}, "qzmtool render: unknown option '--sise' (did you mean --size?)"},
      {{"info", "--jsno", "a.3ds"}, "qzmtool info: unknown option '--jsno' (did you mean --json?)"},
      {{"convert", "--ot", "a.3ds"}, "qzmtool convert: unknown option '--ot'"},
      {{"convert", "a.3ds", "--scale"}, "qzmtool convert: option --scale needs a value"},
      {{"convert", "a.3ds", "--output"}, "qzmtool convert: option --output needs a value"},
  };
  // a.3ds exists so that each failure comes from the option alone and not from a missing input.
  ScratchDir dir;
  dir.write("a.3ds", build_3ds(sample_model()));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult r = run_qzmtool(dir.path(), c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = lines_of(r.err);
    // Stops the case before lines[0] is read from an empty standard error.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.first_line);
  }
  // After all cases the folder still holds only the input, so no refused call left an output
  // behind.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"a.3ds"});
}

// convert's help names every option it takes, --keep-extension with how it
// goes with -o.
TEST(ToolCommandLine, ConvertHelpShowsKeepExtension) {
  // The expected text is matched with its exact column padding and line break, so realigning the
  // help breaks this test.
  ScratchDir dir;
  const RunResult r = run_qzmtool(dir.path(), {"convert", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("      --keep-extension   keep each input's extension in its output's name (x.dae: x.dae.qzm),\n"
                       "                         beside it, in DIR, or below DIR with --parents; not with -o or -\n"),
            std::string::npos)
      << r.out;
}

// Unlike a usage error, --help exits 0 and prints to standard output, starting with convert's
// usage line.
TEST(ToolCommandLine, HelpGoesToStandardOutput) {
  ScratchDir dir;
  const RunResult r = run_qzmtool(dir.path(), {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: qzmtool convert [OPTIONS] INPUT...", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("       qzmtool info [--json] FILE\n"), std::string::npos) << r.out;
}

// A bare --version names only the tool, and convert --version also names the command; neither
// writes to standard error.
TEST(ToolCommandLine, VersionGoesToStandardOutput) {
  ScratchDir dir;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"convert", "--version"}}) {
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, args.size() == 1 ? "qzmtool 1.15\n" : "qzmtool convert 1.15\n");
    EXPECT_EQ(r.err, "");
  }
}

// An unrecognised file is a failed run (1), not a usage error (2).
TEST(ToolCommandLine, UnknownFileKindIsAnError) {
  ScratchDir dir;
  dir.write("NOTES.TXT", std::string("hello\n"));
  EXPECT_EQ(run_qzmtool(dir.path(), {"info", "NOTES.TXT"}).status, 1);
  // without a known extension the first bytes tell
  dir.write("MODEL.BIN", build_3ds(sample_model()));
  const RunResult r = run_qzmtool(dir.path(), {"info", "MODEL.BIN"});
  EXPECT_EQ(r.status, 0);
  // MODEL.BIN has an extension that says nothing, so the 3DS bytes alone decide the kind.
  EXPECT_EQ(lines_after(r.out, "kind: "), std::vector<std::string>{"3DS"});
}

}  // namespace
