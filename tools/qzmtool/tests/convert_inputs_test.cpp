// qzmtool convert's inputs and outputs: a format named by --format or told by
// the content, standard input and standard output, and --parents.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"
#include "support/triangle.h"
#include "tool_support.h"

namespace {

// The tests that read this folder skip when it is absent.
const char* const MODELS = "/usr/share/assimp/models";

// A tetrahedron as an ASCII STL file writes it.
const char* const TETRA_STL =
    "solid tetra\n"
    "  facet normal 0 0 -1\n    outer loop\n      vertex 0 0 0\n      vertex 0 1 0\n      vertex 1 0 0\n"
    "    endloop\n  endfacet\n"
    "  facet normal 0 -1 0\n    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n      vertex 0 0 1\n"
    "    endloop\n  endfacet\n"
    "  facet normal -1 0 0\n    outer loop\n      vertex 0 0 0\n      vertex 0 0 1\n      vertex 0 1 0\n"
    "    endloop\n  endfacet\n"
    "  facet normal 1 1 1\n    outer loop\n      vertex 1 0 0\n      vertex 0 1 0\n      vertex 0 0 1\n"
    "    endloop\n  endfacet\n"
    "endsolid tetra\n";

// The same tetrahedron as binary STL; its header does not start with
// "solid", so nothing in it says STL.
Bytes tetra_binary_stl() {
  // Each row is a facet's normal followed by its three vertices, in the same order as TETRA_STL.
  const float facets[4][12] = {{0, 0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0},
                               {0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                               {-1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0},
                               {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}};
  // An 80-byte header of spaces, a facet count of 4, then 4 facets of 12 floats and a 2-byte
  // attribute each: 80 + 4 + 4 × 50 = 284 bytes.
  Bytes out(80, ' ');
  put_u32le(out, 4);
  for (const auto& facet : facets) {
    for (const float value : facet) put_f32le(out, value);
    put_u16le(out, 0);
  }
  return out;
}

// Each input of the table converts to the bytes of its reference, a copy
// whose name tells the format, or fails with the error given.
TEST(ToolConvertInputs, AFormatComesFromTheNameFormatOrContent) {
  // needs_importer marks the cases that only the import library can read; without it they are
  // skipped.
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "convert -q", the output is out.qzm
    const char* reference;          // converted the same way; "" when the input fails
    const char* error;
    bool needs_importer;
  } cases[] = {
      {"3DS content without an extension", {"tri"}, "tri.3ds", "", false},
      {"--format asc without an extension", {"--format", "asc", "tri-asc"}, "tri.asc", "", false},
      {"--format in capitals, with its dot", {"--format", ".ASC", "tri-asc"}, "tri.asc", "", false},
      {"a name's extension wins over --format", {"--format", "asc", "tri.3ds"}, "tri.3ds", "", false},
      {"an unknown extension", {"tri.dat"}, "", "tri.dat: error: unknown format '.dat' (see qzmtool formats)\n", false},
      {"an unknown extension with --format", {"--format", "3ds", "tri.dat"}, "tri.3ds", "", false},
      {"--format stl without an extension", {"--format", "stl", "binary"}, "binary.stl", "", true},
      {"STL content without an extension", {"tetra"}, "tetra.stl", "", true},
      {"--format stl on another extension", {"--format", "stl", "tetra.dat"}, "tetra.stl", "", true},
      {"content no importer recognises",
       {"notes"},
       "",
       "notes: error: No suitable reader found for the file format of file \"notes\".\n",
       true},
  };
#ifdef QZM_WITH_ASSIMP
  const bool importer = true;
#else
  const bool importer = false;
#endif
  // Each content is written under a name that tells its format and under names that do not, so
  // every case has an extension-named file to compare against.
  ScratchDir dir;
  for (const char* name : {"tri.3ds", "tri", "tri.dat"}) dir.write(name, triangle_3ds());
  for (const char* name : {"tri.asc", "tri-asc"}) dir.write(name, triangle_asc());
  for (const char* name : {"tetra.stl", "tetra", "tetra.dat"}) dir.write(name, std::string(TETRA_STL));
  for (const char* name : {"binary.stl", "binary"}) dir.write(name, tetra_binary_stl());
  dir.write("notes", std::string("hello\n"));
  for (const auto& c : cases) {
    if (c.needs_importer && !importer) continue;
    SCOPED_TRACE(c.name);
    // Removing the last case's output keeps a failing case from passing on a file left by an
    // earlier case.
    std::filesystem::remove(dir.file("out.qzm"));
    std::vector<std::string> args = {"convert", "-q", "-o", "out.qzm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    // An empty reference marks a case that must fail with exactly its error and write nothing.
    if (std::string(c.reference).empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.error);
      EXPECT_FALSE(dir.exists("out.qzm"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    // The reference is converted from the copy whose extension names the format; hex strings make
    // a mismatch readable in the failure message.
    ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "-o", "ref.qzm", c.reference}).status, 0);
    EXPECT_EQ(hex_string(dir.read("out.qzm")), hex_string(dir.read("ref.qzm")));
  }
  // Without the import library, "notes" fails before any importer is asked: its content is not 3DS
  // and it has no extension.
  if (!importer) {
    const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "notes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "notes: error: not a 3DS file, and no extension to tell another format by (use --format)\n");
  }
}

// The package's files for the importers' own format detection.
TEST(ToolConvertInputs, RealFilesWithoutAnExtensionAreReadByTheirContent) {
#ifndef QZM_WITH_ASSIMP
  GTEST_SKIP() << "the STL file needs the import library";
#else
  // The package's test models live in MODELS; without them there is nothing to probe.
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const struct {
    const char* file;
    const char* as;  // the same file under a name that tells its format
  } cases[] = {{"STL/formatDetection", "copy.stl"}, {"3DS/testFormatDetection", "copy.3ds"}};
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(MODELS) + "/" + c.file;
    std::filesystem::copy_file(path, dir.file(c.as), std::filesystem::copy_options::overwrite_existing);
    // The nameless original is converted where it lies and compared with the copy whose name tells
    // the format.
    const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", path, "-o", "probed.qzm"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", c.as, "-o", "named.qzm"}).status, 0);
    EXPECT_EQ(dir.read("probed.qzm"), dir.read("named.qzm"));
    // info must also read the result back without error.
    EXPECT_EQ(run_qzmtool(dir.path(), {"info", "probed.qzm"}).status, 0);
  }
#endif
}

// Debian's duck as .dae and .zae into one folder: one clash, named with the
// way out; with --keep-extension each writes what it writes alone.
TEST(ToolConvertInputs, RealFilesDifferingInExtensionClashUnlessKept) {
#ifndef QZM_WITH_ASSIMP
  GTEST_SKIP() << "the ducks need the import library";
#else
  if (!std::filesystem::is_directory(MODELS)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  ScratchDir dir;
  // duckCM.tga is copied with the models so both see the same folder contents as in MODELS.
  for (const char* name : {"duck.dae", "duck.zae", "duckCM.tga"}) {
    std::filesystem::copy_file(std::string(MODELS) + "/Collada/" + name, dir.file(name));
  }
  // Both inputs map to out/duck.qzm, so the run is refused as a usage error before either is
  // converted.
  const RunResult clash = run_qzmtool(dir.path(), {"convert", "-q", "-d", "out", "duck.dae", "duck.zae"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_EQ(clash.err,
            "qzmtool convert: duck.dae and duck.zae would both write out/duck.qzm\n"
            "qzmtool convert: use --keep-extension to keep each input's extension in its output's name (x.dae: "
            "x.dae.qzm)\n"
            "Try 'qzmtool convert --help'.\n");
  EXPECT_FALSE(dir.exists("out/duck.qzm"));
  // --scale auto is given here and to each lone run below, so the kept outputs can be compared
  // byte for byte.
  const RunResult kept = run_qzmtool(
      dir.path(), {"convert", "-q", "--scale", "auto", "--keep-extension", "-d", "out", "duck.dae", "duck.zae"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  for (const std::string name : {"duck.dae", "duck.zae"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "--scale", "auto", name, "-o", "alone.qzm"}).status, 0);
    // EXPECT_TRUE on == keeps large byte buffers out of the failure message.
    EXPECT_TRUE(dir.read("out/" + name + ".qzm") == dir.read("alone.qzm"));
  }
#endif
}

}  // namespace

// --parents keeps each input's folders below -d, as cp --parents does; a
// path that climbs with ".." fails alone, and nothing else is written.
TEST(ToolConvertInputs, ParentsKeepsEachInputsPathBelowTheFolder) {
  ScratchDir dir;
  for (const char* folder : {"a", "b", "a/deep"}) std::filesystem::create_directory(dir.file(folder));
  for (const char* name : {"a/x.3ds", "b/x.3ds", "a/deep/y.asc"}) {
    if (std::string(name).ends_with(".3ds")) {
      dir.write(name, triangle_3ds());
    } else {
      dir.write(name, triangle_asc());
    }
  }
  // With --parents an absolute input keeps its whole path below out: for an input /s/b/x.3ds the
  // output is out/s/b/x.qzm, the substr dropping the 4 characters of ".3ds".
  const std::string absolute = dir.file("b/x.3ds");
  // "./b//x.3ds" leads to out/b/x.qzm just as b/x.3ds would, while the absolute path leads
  // elsewhere, so no two outputs clash; only "a/../b/x.3ds" is refused.
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "-d", "out", "--parents", "a/x.3ds", "./b//x.3ds",
                                               "a/deep/y.asc", absolute, "a/../b/x.3ds"});
  // One failed input makes the run exit 1, yet the other four are still written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "a/../b/x.3ds: error: '..' in its path would lead out of out (--parents)\n");
  for (const std::string& output :
       {std::string("out/a/x.qzm"), std::string("out/b/x.qzm"), std::string("out/a/deep/y.qzm"),
        "out" + absolute.substr(0, absolute.size() - 4) + ".qzm"}) {
    SCOPED_TRACE(output);
    ASSERT_TRUE(dir.exists(output));
    EXPECT_EQ(dir.read(output), triangle_qzm_scaled(1));
  }
  // Exactly four files: the refused input wrote nothing anywhere below out.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("out")))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 4u);
}

// Both mistakes are found before any conversion, so they exit 2 and out/a is never made.
TEST(ToolConvertInputs, ParentsUsageErrors) {
  const struct {
    std::vector<std::string> args;  // after "convert -q"
    const char* message;
  } cases[] = {
      {{"--parents", "a/x.3ds"}, "--parents needs --output-dir"},
      {{"-d", "out", "--parents", "a/x.3ds", "./a/x.3ds"}, "a/x.3ds and ./a/x.3ds would both write out/a/x.qzm"},
  };
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("a"));
  dir.write("a/x.3ds", triangle_3ds());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"convert", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 2);
    // starts_with leaves room for lines printed after the message.
    EXPECT_TRUE(r.err.starts_with(std::string("qzmtool convert: ") + c.message + "\n")) << r.err;
    EXPECT_FALSE(dir.exists("out/a"));
  }
}

#ifdef QZM_WITH_ASSIMP
constexpr bool IMPORTER = true;
#else
constexpr bool IMPORTER = false;
#endif

// -o - writes what the file gets; an input of - reads standard input as the
// file itself is read, into a private copy that is gone afterwards.
TEST(ToolConvertInputs, StandardInputAndOutputCarryTheFilesBytes) {
  // The format of each case is passed with --format when the file arrives on standard input, since
  // "-" has no extension.
  const struct {
    const char* file;
    const char* format;
    bool needs_importer;
  } cases[] = {{"m.3ds", "3ds", false}, {"m.asc", "asc", false}, {"m.stl", "stl", true}, {"m.glb", "glb", true}};
  ScratchDir dir;
  dir.write("m.3ds", build_3ds(sample_model()));
  dir.write("m.asc", build_asc(sample_model()));
  dir.write("m.stl", std::string(TETRA_STL));
  dir.write("m.glb", build_glb(sample_model()));
  // tmp serves as the temporary folder for the standard-input runs, so a copy left behind shows up
  // there.
  std::filesystem::create_directory(dir.file("tmp"));
  for (const auto& c : cases) {
    if (c.needs_importer && !IMPORTER) continue;
    SCOPED_TRACE(c.file);
    ASSERT_EQ(run_qzmtool(dir.path(), {"convert", "-q", "--center", "--scale", "50", c.file, "-o", "ref.qzm"}).status,
              0);
    // The reference becomes text so it compares directly with the captured standard output.
    const std::string reference = text_of(dir.read("ref.qzm"));
    const RunResult to_stdout =
        run_qzmtool(dir.path(), {"convert", "-q", "--center", "--scale", "50", c.file, "-o", "-"});
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_TRUE(to_stdout.out == reference) << "-o - wrote other bytes";
    // The file's bytes go to standard input and the QZM to standard output; the result must equal
    // converting the named file.
    const RunResult piped = run_qzmtool_reading(
        dir.path(), c.file, {"convert", "-q", "--center", "--scale", "50", "--format", c.format, "-"}, dir.file("tmp"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == reference) << "standard input gave other bytes";
    const RunResult to_file = run_qzmtool_reading(
        dir.path(), c.file,
        {"convert", "-q", "--center", "--scale", "50", "--format", c.format, "-", "-o", "in.qzm", "--json"},
        dir.file("tmp"));
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    // The JSON names standard input as "-" and the output by its given name.
    EXPECT_TRUE(to_file.out.starts_with("{\"input\": \"-\", \"output\": \"in.qzm\", \"status\": \"ok\", "))
        << to_file.out;
    EXPECT_TRUE(text_of(dir.read("in.qzm")) == reference);
    // Checked after every case, so a copy left by any one run is caught.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp"))) << "the copy of standard input was left";
  }
  // a failure names standard input as -, writes nothing, and leaves no copy either
  dir.write("cut", Bytes{0x4D, 0x4D, 0x02, 0x00, 0x00, 0x00});
  const RunResult bad =
      run_qzmtool_reading(dir.path(), "cut", {"convert", "-q", "--format", "3ds", "-"}, dir.file("tmp"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "-: error: malformed or cut short\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
}

TEST(ToolConvertInputs, StandardStreamUsageErrors) {
  const struct {
    std::vector<std::string> args;  // after "convert -q"
    const char* message;
  } cases[] = {
      {{"-"}, "standard input (-) needs --format"},
      {{"--format", "3ds", "-", "-"}, "standard input (-) can be read only once"},
      {{"--format", "3ds", "-", "-d", "out"},
       "standard input (-) has no name to write into --output-dir (use --output)"},
      {{"--format", "3ds", "-", "--json"}, "--json and the QZM bytes cannot both go to standard output"},
      {{"m.3ds", "-o", "-", "--json"}, "--json and the QZM bytes cannot both go to standard output"},
      {{"m.3ds", "m2.3ds", "-o", "-"}, "--output takes one input only"},
  };
  ScratchDir dir;
  dir.write("m.3ds", triangle_3ds());
  dir.write("m2.3ds", triangle_3ds());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"convert", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // m.3ds is fed on standard input in every case, even those that never read "-", so no case
    // fails for want of input.
    const RunResult r = run_qzmtool_reading(dir.path(), "m.3ds", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(std::string("qzmtool convert: ") + c.message + "\n")) << r.err;
  }
  // Nothing was written: no out folder, no out.qzm and no copy of standard input.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"m.3ds", "m2.3ds"}));
}

// Whether some process has a file under folder open: the copy of standard
// input has no name there, but its descriptor still says where it lies.
static bool some_process_holds_a_file_in(const std::string& folder) {
  // Processes can end or refuse access during the scan, so the non-throwing overloads are used; a
  // failed entry yields an empty iterator or an empty target and is passed over.
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", ignored)) {
      const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
      // The trailing "/" keeps a sibling folder whose name merely begins the same from matching.
      if (target.starts_with(folder + "/")) return true;
    }
  }
  return false;
}

// A signal while standard input is still being read: nothing is converted
// or written, and no copy is left in $TMPDIR, by every command, whatever
// the signal (the copy never has a name there, so SIGKILL leaves none too).
TEST(ToolConvertInputs, ASignalWhileReadingStandardInputLeavesNoCopy) {
  // All four commands read "-" through the same copying, so each is tested against both signals.
  const std::vector<std::vector<std::string>> cases = {
      {"convert", "-q", "--format", "3ds", "-"},
      {"info", "--format", "3ds", "-"},
      {"render", "--format", "3ds", "-", "out.png"},
      {"view", "--format", "3ds", "-", "-o", "out.html"},
  };
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("tmp"));
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  for (const int signal : {SIGTERM, SIGKILL}) {
    for (const std::vector<std::string>& args : cases) {
      SCOPED_TRACE(args[0] + " " + strsignal(signal));
      // a writer that never writes: the read waits until the signal
      const int writer = open(dir.file("pipe").c_str(), O_RDWR);
      ASSERT_GE(writer, 0);
      RunControl control;
      // The timeout only bounds a run whose signal never comes; timed_out must stay false.
      control.timeout_seconds = 60;
      control.signal = signal;
      // The signal goes out once some process holds a file in tmp, that is, while the copy is open
      // and being filled.
      control.signal_when = [&] { return some_process_holds_a_file_in(dir.file("tmp")); };
      const RunResult r = run_qzmtool_reading(dir.path(), "pipe", args, dir.file("tmp"), control);
      close(writer);
      EXPECT_TRUE(r.signalled);
      EXPECT_FALSE(r.timed_out);
      // A run killed by a signal reports 128 plus the signal's number, for SIGKILL as for SIGTERM.
      EXPECT_EQ(r.status, 128 + signal);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
      // Only the FIFO and the empty tmp remain: no out.png, out.html or QZM was written.
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"pipe", "tmp"}));
    }
  }
}
