// Saving through the real binary when the output cannot be written, and what
// becomes of the file, its mode and the links that lead to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/console_text.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

using Names = std::vector<std::string>;

// A directory holding the 86-byte triangle as TRI.3DS.
struct TriangleDir {
  ScratchDir dir;
  TriangleDir() { dir.write("TRI.3DS", hex_bytes(TRIANGLE_3DS_HEX)); }
};

std::string failed_save_output(const std::string& output) {
  return BANNER + converted_output("TRI.3DS", output) + console::error_saving(output);
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool is_symlink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

Names names_in(const std::string& directory) {
  Names names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ThreeDsSave, FullDiskReportsErrorSaving) {
  struct stat info;
  if (stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) {
    GTEST_SKIP() << "/dev/full is missing; a link to it would create it";
  }
  TriangleDir t;
  ASSERT_EQ(symlink("/dev/full", t.dir.file("OUT.QZM").c_str()), 0);
  const RunResult run = run_qzm(t.dir.path(), {"tri.3ds", "out.qzm"});
  EXPECT_EQ(run.out, failed_save_output("OUT.QZM"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(t.dir.list(), (Names{"OUT.QZM", "TRI.3DS"}));
  EXPECT_TRUE(is_symlink(t.dir.file("OUT.QZM")));
}

TEST(ThreeDsSave, FailedWriteLeavesTheExistingOutputUntouched) {
  TriangleDir t;
  t.dir.write("OUT.QZM", std::string("previous"));
  // no byte may be written: every write fails as on a full disk
  const RunResult run =
      run_program(t.dir.path(), {"sh", "-c", "ulimit -f 0; trap '' XFSZ; exec \"$0\" \"$@\"",
                                 QZM_BINARY, "tri.3ds", "out.qzm"});
  EXPECT_EQ(run.out, failed_save_output("OUT.QZM"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(text_of(t.dir.read("OUT.QZM")), "previous");
  EXPECT_EQ(t.dir.list(), (Names{"OUT.QZM", "TRI.3DS"}));
}

TEST(ThreeDsSave, ReadOnlyOutputIsNotReplaced) {
  if (access("/usr/bin/setpriv", X_OK) != 0 && access("/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "setpriv is needed to run as an unprivileged user";
  }
  TriangleDir t;
  t.dir.write("OUT.QZM", std::string("protected"));
  ASSERT_EQ(chmod(t.dir.file("OUT.QZM").c_str(), 0444), 0);
  // the user may create and rename files here, but not write OUT.QZM
  ASSERT_EQ(chmod(t.dir.path().c_str(), 0777), 0);
  const RunResult run = run_program(
      t.dir.path(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QZM_BINARY,
                     "tri.3ds", "out.qzm"});
  EXPECT_EQ(run.out, failed_save_output("OUT.QZM"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(text_of(t.dir.read("OUT.QZM")), "protected");
  EXPECT_EQ(mode_of(t.dir.file("OUT.QZM")), 0444u);
  EXPECT_EQ(t.dir.list(), (Names{"OUT.QZM", "TRI.3DS"}));
}

TEST(ThreeDsSave, OutputThatCannotBeCreatedReportsErrorSaving) {
  struct Case {
    const char* name;
    const char* argument;
    const char* output;
    void (*setup)(const ScratchDir& dir);
    Names left;
  };
  const Case cases[] = {
      {"a directory", "out.qzm", "OUT.QZM",
       [](const ScratchDir& dir) { ASSERT_EQ(mkdir(dir.file("OUT.QZM").c_str(), 0755), 0); },
       {"OUT.QZM", "TRI.3DS"}},
      {"a missing directory", "nodir/out.qzm", "NODIR/OUT.QZM", [](const ScratchDir&) {},
       {"TRI.3DS"}},
      {"a link to itself", "out.qzm", "OUT.QZM",
       [](const ScratchDir& dir) { ASSERT_EQ(symlink("OUT.QZM", dir.file("OUT.QZM").c_str()), 0); },
       {"OUT.QZM", "TRI.3DS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleDir t;
    c.setup(t.dir);
    const RunResult run = run_qzm(t.dir.path(), {"tri.3ds", c.argument});
    EXPECT_EQ(run.out, failed_save_output(c.output));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(t.dir.list(), c.left);
  }
}

TEST(ThreeDsSave, SymlinkOutputWritesItsTarget) {
  struct Case {
    const char* name;
    bool target_exists;
  };
  const Case cases[] = {{"existing target", true}, {"target not yet there", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleDir t;
    ASSERT_EQ(mkdir(t.dir.file("models").c_str(), 0755), 0);
    if (c.target_exists) t.dir.write("models/real.qzm", std::string("old"));
    ASSERT_EQ(symlink("models/real.qzm", t.dir.file("OUT.QZM").c_str()), 0);
    const RunResult run = run_qzm(t.dir.path(), {"tri.3ds", "out.qzm", "-s100"});
    EXPECT_EQ(run.out, BANNER + converted_output("TRI.3DS", "OUT.QZM"));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(is_symlink(t.dir.file("OUT.QZM")));
    EXPECT_EQ(hex_string(t.dir.read("models/real.qzm")), hex_string(hex_bytes(TRIANGLE_QZM_S100_HEX)));
    EXPECT_EQ(t.dir.list(), (Names{"OUT.QZM", "TRI.3DS", "models"}));
    EXPECT_EQ(names_in(t.dir.file("models")), Names{"real.qzm"});  // no temporary file left
  }
}

TEST(ThreeDsSave, FileModeFollowsTheUmaskOrTheReplacedFile) {
  struct Case {
    const char* name;
    const char* umask;
    mode_t existing;  // 0: no file before the run
    mode_t expected;
  };
  const Case cases[] = {
      {"new file, umask 022", "022", 0, 0644},
      {"new file, umask 027", "027", 0, 0640},
      {"replaced file keeps its mode", "022", 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleDir t;
    if (c.existing != 0) {
      t.dir.write("TRI.QZM", std::string("old"));
      ASSERT_EQ(chmod(t.dir.file("TRI.QZM").c_str(), c.existing), 0);
    }
    const RunResult run = run_program(
        t.dir.path(),
        {"sh", "-c", std::string("umask ") + c.umask + "; exec \"$0\" \"$@\"", QZM_BINARY, "tri.3ds"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(t.dir.read("TRI.QZM").size(), 57u);
    EXPECT_EQ(mode_of(t.dir.file("TRI.QZM")), c.expected);
  }
}

}  // namespace
