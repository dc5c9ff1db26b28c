// qzmtool convert and the files it writes: an input is never written over,
// an output that cannot be written says why, and a signal stops a batch
// with every output that exists complete.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"
#include "support/triangle.h"
#include "tool_support.h"
#include "writer/qzm_file.h"

namespace {

// Every entry under dir (links not followed), relative, sorted.
std::vector<std::string> entries(const ScratchDir& dir) {
  // Each name is made relative to the scratch folder and written with forward slashes, so a file
  // in a subfolder reads "out/a.qzm", the same form the cases use in their lists.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(std::filesystem::relative(entry.path(), dir.path()).generic_string());
  }
  // Sorting makes the listing independent of the order the folder returns entries in, so two
  // listings with the same names compare equal.
  std::sort(names.begin(), names.end());
  return names;
}

// The listing is taken by value, so the caller's copy is left as it was; the merged list is sorted
// again, e.g. {"a.3ds","sub"} with {"b.qzm"} gives {"a.3ds","b.qzm","sub"}, ready to compare with
// a later entries() call.
std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
  names.insert(names.end(), more.begin(), more.end());
  std::sort(names.begin(), names.end());
  return names;
}

// Each case must exit with status 1, print one error naming the refused input, leave that input's
// bytes as they were, and add no entries beyond its own written list.
TEST(ToolConvertOutputs, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
  const Bytes model = build_3ds(sample_model());
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "convert -q"
    const char* refused;            // the input named in the error
    std::vector<std::string> written;
  } cases[] = {
      {"dot slash", {"a.3ds", "-o", "./a.3ds"}, "a.3ds", {}},
      {"absolute", {"a.3ds", "-o", "ABSOLUTE"}, "a.3ds", {}},
      {"through a folder and back", {"a.3ds", "-o", "sub/../a.3ds"}, "a.3ds", {}},
      {"a link to the input", {"a.3ds", "-o", "link.3ds"}, "a.3ds", {}},
      {"a batch with -d", {"--format", "3ds", "model.qzm", "b.3ds", "-d", "."}, "model.qzm", {"b.qzm"}},
  };
  // Every case gets a fresh scratch folder, so a file one case writes cannot change what the next
  // case sees.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("a.3ds", model);
    dir.write("b.3ds", triangle_3ds());
    // model.qzm holds 3DS bytes; with --format 3ds it is read as a 3DS input, and -d . sends its
    // output to ./model.qzm, which is the input itself.
    dir.write("model.qzm", model);
    mkdir(dir.file("sub").c_str(), 0755);
    // The relative target resolves inside the scratch folder; the assert keeps the link case from
    // passing when no link could be made.
    ASSERT_EQ(symlink("a.3ds", dir.file("link.3ds").c_str()), 0);
    // Taken after all setup, so any entry that appears later came from the run.
    const std::vector<std::string> before = entries(dir);
    std::vector<std::string> args = {"convert", "-q"};
    // The absolute path exists only once this case's scratch folder does, so the ABSOLUTE entry is
    // turned into the full path of a.3ds here.
    for (const std::string& arg : c.args) args.push_back(arg == "ABSOLUTE" ? dir.file("a.3ds") : arg);
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.refused) + ": error: the output would replace the input\n");
    // The content is compared as well as the listing, since an input written over would leave the
    // same names behind.
    EXPECT_TRUE(dir.read(c.refused) == model) << "the input was written over";
    // In the batch case b.3ds has no problem of its own, so b.qzm is still written while model.qzm
    // is refused.
    EXPECT_EQ(entries(dir), with(before, c.written));
  }
}

// Two inputs that would write one file are a usage error only when both
// could be converted; one that cannot is reported alone and the other converts.
TEST(ToolConvertOutputs, OnlyInputsWithoutProblemsOfTheirOwnCollide) {
  // status is the expected exit code: 1 when an input fails on its own, 2 for the usage error of a
  // clash; err is the whole of standard error in the status 1 cases.
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "convert -q"
    int status;
    std::string err;
    std::vector<std::string> written;
  } cases[] = {
      {"unknown format",
       {"a.3ds", "a.txt"},
       1,
       "a.txt: error: unknown format '.txt' (see qzmtool formats)\n",
       {"a.qzm"}},
      {"missing",
       {"-d", "out", "a.3ds", "gone/a.3ds"},
       1,
       "gone/a.3ds: error: No such file or directory\n",
       {"out", "out/a.qzm"}},
      {"a directory",
       {"-d", "out", "folder/a.3ds", "a.3ds"},
       1,
       "folder/a.3ds: error: is a directory\n",
       {"out", "out/a.qzm"}},
      // the other's output is that input itself: neither may write it
      {"an output that is another input",
       {"--format", "3ds", "-d", ".", "m.qzm", "sub/m.3ds"},
       1,
       "m.qzm: error: the output would replace the input\n"
       "sub/m.3ds: error: the output would replace another input, m.qzm\n",
       {}},
      {"both convert", {"a.3ds", "./a.3ds"}, 2, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("a.3ds", triangle_3ds());
    dir.write("a.txt", std::string("not a model"));
    // m.qzm holds 3DS bytes, so under --format 3ds with -d . its output is m.qzm itself, and
    // sub/m.3ds would write that same ./m.qzm.
    dir.write("m.qzm", triangle_3ds());
    mkdir(dir.file("folder").c_str(), 0755);
    // folder/a.3ds is a folder, so it has the same output name out/a.qzm as a.3ds but fails on its
    // own and does not count as a clash.
    mkdir(dir.file("folder/a.3ds").c_str(), 0755);
    mkdir(dir.file("sub").c_str(), 0755);
    dir.write("sub/m.3ds", triangle_3ds());
    const std::vector<std::string> before = entries(dir);
    std::vector<std::string> args = {"convert", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, c.status);
    // For the usage error only the first line is fixed; more text may follow it on standard error.
    if (c.status == 2) {
      EXPECT_TRUE(r.err.starts_with("qzmtool convert: a.3ds and ./a.3ds would both write ./a.qzm\n")) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(entries(dir), with(before, c.written));
    // Where a.qzm is expected, its bytes must equal the unscaled triangle conversion, not merely
    // exist.
    if (std::find(c.written.begin(), c.written.end(), "a.qzm") != c.written.end()) {
      EXPECT_TRUE(dir.exists("a.qzm") && dir.read("a.qzm") == triangle_qzm_scaled(1));
    }
    // Checked in every case, including the one where both m.qzm and sub/m.3ds aim at m.qzm.
    EXPECT_TRUE(dir.read("m.qzm") == triangle_3ds()) << "an input was written over";
  }
}

// Every clash is named at once, each output with all the inputs that would
// write it, and nothing is written; --keep-extension is suggested when the
// inputs differ in their extension, which it keeps apart.
TEST(ToolConvertOutputs, EveryClashIsNamedBeforeAnythingIsWritten) {
  // Expected only when the clashing inputs differ in extension, as x.3ds and x.asc do; x.3ds and
  // ./x.3ds would still clash after --keep-extension, so that case gets no hint.
  const std::string hint =
      "qzmtool convert: use --keep-extension to keep each input's extension in its output's name (x.dae: "
      "x.dae.qzm)\n";
  // Follows every clash report, with the hint or without it.
  const std::string help = "Try 'qzmtool convert --help'.\n";
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "convert -q"
    std::string err;
  } cases[] = {
      {"two clashes into one folder",
       {"-d", "out", "x.3ds", "y.3ds", "x.asc", "sub/x.3ds", "y.asc", "z.3ds"},
       "qzmtool convert: x.3ds, x.asc and sub/x.3ds would all write out/x.qzm\n"
       "qzmtool convert: y.3ds and y.asc would both write out/y.qzm\n" +
           hint + help},
      {"with --parents, side by side",
       {"-d", "out", "--parents", "sub/x.3ds", "x.3ds", "sub/x.asc", "./sub/x.3ds"},
       "qzmtool convert: sub/x.3ds, sub/x.asc and ./sub/x.3ds would all write out/sub/x.qzm\n" + hint + help},
      {"one file named twice: no hint",
       {"x.3ds", "./x.3ds"},
       "qzmtool convert: x.3ds and ./x.3ds would both write ./x.qzm\n" + help},
      {"--keep-extension leaves only the same file",
       {"-d", "out", "--keep-extension", "x.3ds", "x.asc", "sub/x.3ds", "./x.3ds"},
       "qzmtool convert: x.3ds, sub/x.3ds and ./x.3ds would all write out/x.3ds.qzm\n" + help},
  };
  // Every case exits with 2, writes nothing to standard output and leaves the folder as it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    for (const char* name : {"x.3ds", "y.3ds", "z.3ds", "sub/x.3ds"}) dir.write(name, triangle_3ds());
    for (const char* name : {"x.asc", "y.asc", "sub/x.asc"}) dir.write(name, triangle_asc());
    // out is made before the listing, so an output written into it would show up as a new entry.
    mkdir(dir.file("out").c_str(), 0755);
    const std::vector<std::string> before = entries(dir);
    std::vector<std::string> args = {"convert", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    // Compared with no with(): any new entry, even one inside out, fails the case.
    EXPECT_EQ(entries(dir), before);
  }
}

// --keep-extension appends .qzm to the input's whole name wherever the output
// goes; -o and standard output name their file as given.
TEST(ToolConvertOutputs, KeepExtensionKeepsTheInputsWholeName) {
  // written lists every entry a run adds, folders included, e.g. "out" and "out/sub" when -d and
  // --parents create them.
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "convert -q --keep-extension"
    std::vector<std::string> written;
  } cases[] = {
      {"beside", {"x.3ds", "x.asc"}, {"x.3ds.qzm", "x.asc.qzm"}},
      {"into -d", {"-d", "out", "x.3ds", "x.asc"}, {"out", "out/x.3ds.qzm", "out/x.asc.qzm"}},
      {"--parents",
       {"-d", "out", "--parents", "x.3ds", "sub/x.3ds"},
       {"out", "out/sub", "out/sub/x.3ds.qzm", "out/x.3ds.qzm"}},
      {"no extension", {"--format", "3ds", "model"}, {"model.qzm"}},
      {"upper case kept", {"-d", "out", "X.3DS"}, {"out", "out/X.3DS.qzm"}},
      {"-o names the file", {"x.3ds", "-o", "given.qzm"}, {"given.qzm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    // model has no extension, so --format 3ds is what makes it a 3DS input, and its output is
    // model.qzm since there is no extension to keep.
    for (const char* name : {"x.3ds", "sub/x.3ds", "model", "X.3DS"}) dir.write(name, triangle_3ds());
    dir.write("x.asc", triangle_asc());
    const std::vector<std::string> before = entries(dir);
    std::vector<std::string> args = {"convert", "-q", "--keep-extension"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_qzmtool(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(entries(dir), with(before, c.written));
    for (const std::string& name : c.written) {
      // Only outputs of triangle_3ds inputs are compared with triangle_qzm_scaled(1); the .asc.qzm
      // outputs are checked by the listing alone.
      if (name.ends_with(".3ds.qzm") || name.ends_with(".3DS.qzm") || name == "model.qzm" || name == "given.qzm") {
        EXPECT_TRUE(dir.read(name) == triangle_qzm_scaled(1)) << name;
      }
    }
  }
  // standard input has no name to keep
  ScratchDir dir;
  dir.write("x.3ds", triangle_3ds());
  // "-" reads standard input and the result goes to standard output, so no file name is involved;
  // --format is needed because there is no extension to go by.
  const RunResult piped =
      run_qzmtool_reading(dir.path(), "x.3ds", {"convert", "-q", "--keep-extension", "--format", "3ds", "-"});
  EXPECT_EQ(piped.status, 0);
  // The output is compared as text because it arrives on standard output, not in a file.
  EXPECT_EQ(piped.out, text_of(triangle_qzm_scaled(1)));
}

// qzmtool run by a user whom file modes bind: as root, user 65534. Empty
// when that cannot be done here.
std::vector<std::string> unprivileged_qzmtool(const ScratchDir& dir) {
  // A process that is not root is already bound by file modes, so the plain binary is enough.
  if (geteuid() != 0) return {QZMTOOL_BINARY};
  // setpriv switches to user and group 65534 and clears the supplementary groups before it starts
  // the binary.
  const std::vector<std::string> as_nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                           QZMTOOL_BINARY};
  // The child runs in the scratch folder, so user 65534 must be able to enter and read it.
  chmod(dir.path().c_str(), 0755);
  // A trial "formats" run as user 65534 shows whether setpriv is present and the binary can be run
  // by that user; any non-zero status gives the empty result that callers treat as a skip.
  if (run_program(dir.path(), {as_nobody[0], as_nobody[1], as_nobody[2], as_nobody[3], QZMTOOL_BINARY, "formats"})
          .status != 0) {
    return {};
  }
  return as_nobody;
}

// An output that cannot be written, or an output folder that cannot be made,
// fails the files with the system's reason (not the command line), and never
// waits on a pipe.
TEST(ToolConvertOutputs, AnOutputThatCannotBeWrittenSaysWhy) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "convert -q", with a.3ds and b.3ds at hand
    std::string err;
    std::vector<std::string> written;
    // Marks the cases that rest on folder permissions and so need a user that file modes bind.
    bool unprivileged;
  } cases[] = {
      {"a missing folder",
       {"a.3ds", "-o", "missing/x.qzm"},
       "a.3ds: error: cannot write missing/x.qzm: No such file or directory\n",
       {},
       false},
      {"a folder", {"a.3ds", "-o", "folder"}, "a.3ds: error: cannot write folder: Is a directory\n", {}, false},
      {"a pipe",
       {"a.3ds", "--timeout", "2", "-o", "fifo.qzm"},
       "a.3ds: error: cannot write fifo.qzm: not a regular file\n",
       {},
       false},
      {"a pipe in the output folder",
       {"a.3ds", "b.3ds", "-d", "pipes"},
       "a.3ds: error: cannot write pipes/a.qzm: not a regular file\n",
       {"pipes/b.qzm"},
       false},
      {"-d names a file",
       {"a.3ds", "b.3ds", "-d", "file.txt"},
       "a.3ds: error: cannot create file.txt: Not a directory\nb.3ds: error: cannot create file.txt: Not a directory\n",
       {},
       false},
      {"-d below a file",
       {"a.3ds", "-d", "file.txt/out/"},
       "a.3ds: error: cannot create file.txt/out/: Not a directory\n",
       {},
       false},
      {"-d in a folder one cannot write",
       {"a.3ds", "-d", "locked/out"},
       "a.3ds: error: cannot create locked/out: Permission denied\n",
       {},
       true},
      {"a file in a folder one cannot write",
       {"a.3ds", "-d", "locked"},
       "a.3ds: error: cannot write locked/a.qzm: Permission denied\n",
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("a.3ds", triangle_3ds());
    dir.write("b.3ds", triangle_3ds());
    dir.write("file.txt", std::string("text"));
    mkdir(dir.file("folder").c_str(), 0755);
    mkdir(dir.file("locked").c_str(), 0755);
    mkdir(dir.file("pipes").c_str(), 0755);
    // The pipes are made fresh for each case; the asserts stop a case whose setup failed before it
    // can report a misleading mismatch.
    ASSERT_EQ(mkfifo(dir.file("fifo.qzm").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(dir.file("pipes/a.qzm").c_str(), 0644), 0);
    std::vector<std::string> argv = {QZMTOOL_BINARY};
    if (c.unprivileged) {
      argv = unprivileged_qzmtool(dir);
      if (argv.empty()) {
        // A skipped case says why on standard output and goes on to the next case without failing
        // the test.
        std::printf("skipped %s: as root it needs setpriv and a qzmtool user 65534 can run\n", c.name);
        continue;
      }
    }
    // Listed after unprivileged_qzmtool, which changes modes but adds no entries, so the listing
    // still holds.
    const std::vector<std::string> before = entries(dir);
    // Appended after the setpriv prefix when there is one, so these arguments reach qzmtool and
    // not setpriv.
    argv.insert(argv.end(), {"convert", "-q"});
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    RunControl control;
    control.timeout_seconds = 60;  // a pipe must not hold the test for ever
    const RunResult r = run_program(dir.path(), argv, control);
    // A timeout would mean qzmtool blocked while opening a pipe.
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // The two-input cases show that one output that cannot be written leaves the other input's
    // output in place, as pipes/b.qzm does.
    EXPECT_EQ(entries(dir), with(before, c.written));
  }
}

// An input that cannot be read says why, in the system's words, in every
// command that reads one.
TEST(ToolConvertOutputs, AnInputThatCannotBeReadSaysWhy) {
  const struct {
    const char* name;
    // args include the command itself, since several commands are run here; status and err are
    // compared exactly.
    std::vector<std::string> args;
    int status;
    std::string err;
    bool unprivileged;
  } cases[] = {
      {"info of a folder", {"info", "folder.qzm"}, 1, "qzmtool: cannot read folder.qzm: Is a directory\n", false},
      {"info of a missing file",
       {"info", "gone.qzm"},
       1,
       "qzmtool: cannot read gone.qzm: No such file or directory\n",
       false},
      {"export of a folder",
       {"export", "folder.qzm", "x.obj"},
       1,
       "qzmtool: cannot read folder.qzm: Is a directory\n",
       false},
      {"view of a folder", {"view", "folder.qzm"}, 1, "qzmtool: cannot read folder.qzm: Is a directory\n", false},
      {"render of a folder",
       {"render", "folder.qzm", "x.png"},
       1,
       "qzmtool: cannot read folder.qzm: Is a directory\n",
       false},
      {"convert",
       {"convert", "-q", "locked.3ds", "a.3ds"},
       1,
       "locked.3ds: error: cannot read locked.3ds: Permission denied\n",
       true},
      {"info of a QZM file", {"info", "locked.qzm"}, 1, "qzmtool: cannot read locked.qzm: Permission denied\n", true},
      {"info of a 3DS file",
       {"info", "locked.3ds"},
       1,
       "qzmtool: locked.3ds: Error opening file: Permission denied\n",
       true},
      {"export", {"export", "locked.qzm", "x.obj"}, 1, "qzmtool: cannot read locked.qzm: Permission denied\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("a.3ds", triangle_3ds());
    dir.write("locked.3ds", triangle_3ds());
    dir.write("locked.qzm", triangle_qzm_scaled(100));
    // Mode 0 removes the owner's read permission; root would read the file anyway, which is why
    // the permission cases are run unprivileged.
    chmod(dir.file("locked.3ds").c_str(), 0);
    chmod(dir.file("locked.qzm").c_str(), 0);
    // A folder named like a QZM file makes each command's read fail with "Is a directory".
    mkdir(dir.file("folder.qzm").c_str(), 0755);
    std::vector<std::string> argv = {QZMTOOL_BINARY};
    if (c.unprivileged) {
      argv = unprivileged_qzmtool(dir);
      if (argv.empty()) {
        std::printf("skipped %s: as root it needs setpriv and a qzmtool user 65534 can run\n", c.name);
        continue;
      }
      chmod(dir.path().c_str(), 0777);  // the other input's output is written
    }
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = run_program(dir.path(), argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // No command may leave an output behind after its input failed to read.
    EXPECT_FALSE(dir.exists("x.obj") || dir.exists("x.png") || dir.exists("folder.html"));
  }
}

// A stop signal mid-batch: no conversion is started after it, the running
// ones are ended, nothing half-written is left, the summary says so, and the
// exit status is 128 + the signal.
TEST(ToolConvertOutputs, ASignalStopsTheBatchWithEveryOutputComplete) {
  const Bytes sample = build_3ds(sample_model());
  ScratchDir reference;
  reference.write("SAMPLE.3DS", sample);
  // One conversion of the same input, not stopped, gives the bytes every output in the stopped
  // batch must match; SAMPLE.3DS becomes SAMPLE.qzm, the stem's case kept.
  ASSERT_EQ(run_qzmtool(reference.path(), {"convert", "-q", "SAMPLE.3DS"}).status, 0);
  const Bytes converted = reference.read("SAMPLE.qzm");
  const struct {
    const char* name;
    int signal;
    bool group;  // as a terminal sends Ctrl-C: to the conversions too
  } cases[] = {
      {"SIGINT", SIGINT, false},
      {"SIGINT to the group", SIGINT, true},
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
  };
  // Enough inputs that, with two jobs, the batch is still running once 20 outputs exist.
  constexpr int FILES = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Two jobs, so more than one conversion can be running when the signal arrives.
    std::vector<std::string> args = {"convert", "-j", "2", "-d", "out"};
    for (int i = 0; i < FILES; ++i) {
      const std::string name = "in/m" + std::to_string(i) + ".3ds";
      args.push_back(name);
    }
    mkdir(dir.file("in").c_str(), 0755);
    for (int i = 0; i < FILES; ++i) dir.write("in/m" + std::to_string(i) + ".3ds", sample);
    const std::string out = dir.file("out");
    // the evidence, looked at with the batch held still: outputs are there and
    // more are to come; a machine too busy to see that in time tries again
    const auto converted_so_far = [&out] {
      std::error_code error;
      // With the error_code form, a missing or unreadable out gives the end iterator, so the count
      // is 0 and no exception is thrown.
      return std::distance(std::filesystem::directory_iterator(out, error), std::filesystem::directory_iterator());
    };
    RunResult r;
    // Up to five tries; the loop ends as soon as a run was signalled, and r keeps the last try.
    for (int attempt = 0; attempt < 5 && !r.signalled; ++attempt) {
      // Each try starts from an empty out, so the count covers only this run.
      std::filesystem::remove_all(out);
      mkdir(out.c_str(), 0755);
      RunControl control;
      control.timeout_seconds = 120;
      control.signal = c.signal;
      control.signal_group = c.group;
      // Counted twice, once per bound: at least 20 outputs are there and fewer than all 300.
      control.signal_when = [&] { return converted_so_far() >= 20 && converted_so_far() < FILES; };
      r = run_qzmtool(dir.path(), args, control);
    }
    ASSERT_TRUE(r.signalled) << "the batch never ran long enough to be stopped";
    EXPECT_FALSE(r.timed_out);
    // end_signal 0 means the process exited on its own after catching the signal rather than being
    // ended by it.
    EXPECT_EQ(r.end_signal, 0) << "it did not handle the signal";
    // With the Linux numbers, SIGINT 2 gives 130, SIGTERM 15 gives 143 and SIGHUP 1 gives 129.
    EXPECT_EQ(r.status, 128 + c.signal);
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty());
    int outputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      EXPECT_FALSE(name.starts_with(".qzm-")) << "a temporary file was left";
      EXPECT_TRUE(name.ends_with(".qzm"));
      // Byte equality with the reference run shows the output was finished, not cut off when the
      // batch stopped.
      EXPECT_TRUE(read_file(entry.path().string()) == converted) << "an output is not complete";
      QzmFile file;
      // The file must also read back through the QZM reader, and qzm_file_faults must report
      // nothing for it.
      ASSERT_EQ(qzm_read_file(entry.path().c_str(), &file), QZM_READ_OK);
      EXPECT_TRUE(qzm_file_faults(file, 1).empty());
      ++outputs;
    }
    EXPECT_GE(outputs, 20);
    EXPECT_LT(outputs, FILES) << "the batch ended before the signal";
    // With 57 outputs, for example, the line must start "qzmtool convert: stopped by <strsignal's
    // name> (signal 2): 57 of 300 converted, 0 failed, 0 with warnings, 243 not converted, "; the
    // text after that is not compared.
    const std::string summary = "qzmtool convert: stopped by " + std::string(strsignal(c.signal)) + " (signal " +
                                std::to_string(c.signal) + "): " + std::to_string(outputs) + " of 300 converted, " +
                                "0 failed, 0 with warnings, " + std::to_string(FILES - outputs) + " not converted, ";
    EXPECT_TRUE(lines.back().starts_with(summary)) << lines.back();
  }
}

}  // namespace
