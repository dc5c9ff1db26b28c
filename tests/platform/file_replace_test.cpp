// The safe replacement as a library uses it: no name before the file is
// complete, the host's umask left alone, pipes refused, the reason of a
// failure kept, and an input never taken for a fresh output.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace {

using Names = std::vector<std::string>;

// Masks to the permission bits plus setuid, setgid and sticky. It returns 0 when stat fails, so a
// missing file never equals an expected mode.
mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The process umask as the kernel reports it, without changing it.
std::string umask_now() {
  // The umask line keeps its tab after "Umask:", which is why the watcher compares with "\t0077".
  // When no such line is found the result is empty, and the watcher counts that as a change.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return line.substr(6);
  }
  return "";
}

// The fputs result is not checked, so a failed write can only show through replace_commit.
bool write_through_replace(const std::string& path, const std::string& text, ReplaceFile* file) {
  if (replace_open_exact(path.c_str(), file) != REPLACE_OK) return false;
  std::fputs(text.c_str(), file->stream);
  return replace_commit(file) == REPLACE_OK;
}

TEST(FileReplace, NoNameExistsUntilTheFileIsComplete) {
  // Runs once for a new name and once over an existing file, covering creation and replacement.
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a file" : "a new file");
    ScratchDir dir;
    if (existing) dir.write("out.qzm", std::string("old"));
    const Names before = dir.list();
    ReplaceFile file;
    ASSERT_EQ(replace_open_exact(dir.file("out.qzm").c_str(), &file), REPLACE_OK);
    std::fputs("new", file.stream);
    // Flushes first so the written data has reached the file before the directory is listed.
    std::fflush(file.stream);
    // A non-empty temp means a named temporary is in use and may appear in the listing, so the
    // listing is compared only for an unnamed file.
    if (file.temp.empty()) {
      // an unnamed file: a kill now leaves nothing behind
      EXPECT_EQ(dir.list(), before);
    }
    ASSERT_EQ(replace_commit(&file), REPLACE_OK);
    // After the commit only the final name remains and no temporary is left.
    EXPECT_EQ(dir.list(), Names{"out.qzm"});
    EXPECT_EQ(dir.read("out.qzm"), (Bytes{'n', 'e', 'w'}));
  }
}

TEST(FileReplace, ModesComeFromTheUmaskOrTheReplacedFile) {
  ScratchDir dir;
  // A 077 mask turns a file created with 0666 into 0600, the mode expected for the new file.
  const mode_t old_mask = umask(077);
  ReplaceFile file;
  EXPECT_TRUE(write_through_replace(dir.file("new.qzm"), "x", &file));
  EXPECT_EQ(mode_of(dir.file("new.qzm")), 0600u);
  dir.write("kept.qzm", std::string("old"));
  // The mask cannot produce 0654, so seeing it afterwards proves the mode came from the replaced
  // file.
  ASSERT_EQ(chmod(dir.file("kept.qzm").c_str(), 0654), 0);
  EXPECT_TRUE(write_through_replace(dir.file("kept.qzm"), "x", &file));
  EXPECT_EQ(mode_of(dir.file("kept.qzm")), 0654u);
  umask(old_mask);
}

// Another thread of the host must never see a changed umask.
TEST(FileReplace, TheUmaskIsNeverChanged) {
  ScratchDir dir;
  const mode_t old_mask = umask(077);
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  // Polls the kernel's view from another thread, counting every read other than 0077.
  std::thread watcher([&] {
    while (!done.load()) {
      if (umask_now() != "\t0077") ++changed;
    }
  });
  ReplaceFile file;
  // Two thousand replacements give the watcher many chances to catch a brief change of the umask.
  for (int i = 0; i < 2000; ++i) write_through_replace(dir.file("out.qzm"), "x", &file);
  done = true;
  watcher.join();
  umask(old_mask);
  EXPECT_EQ(changed.load(), 0);
}

TEST(FileReplace, PipesAndDevicesAreRefusedButDevNull) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
  ReplaceFile file;
  // refused at once: opening a pipe for writing would wait for a reader
  EXPECT_EQ(replace_open_exact(dir.file("pipe").c_str(), &file), REPLACE_ERR_NOT_REGULAR);
  // A character device is refused before anything is written, just as the pipe is.
  EXPECT_EQ(replace_open_exact("/dev/zero", &file), REPLACE_ERR_NOT_REGULAR);
  // A directory gets past the type check but fails at open, with EISDIR kept in file.error.
  EXPECT_EQ(replace_open_exact(dir.path().c_str(), &file), REPLACE_ERR_OPEN);
  EXPECT_EQ(file.error, EISDIR);
  // /dev/null is accepted as a place to discard output, and its commit succeeds.
  ASSERT_EQ(replace_open_exact("/dev/null", &file), REPLACE_OK);
  std::fputs("gone", file.stream);
  EXPECT_EQ(replace_commit(&file), REPLACE_OK);
}

TEST(FileReplace, FailuresKeepTheirReason) {
  ScratchDir dir;
  dir.write("plain", std::string("x"));
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"missing directory", dir.file("none/out.qzm"), ENOENT},
      {"a file where a directory should be", dir.file("plain/out.qzm"), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplaceFile file;
    EXPECT_EQ(replace_open_exact(c.path.c_str(), &file), REPLACE_ERR_OPEN);
    EXPECT_EQ(file.error, c.error);
  }
  // a device written in place fails at the end with its own reason
  ReplaceFile file;
  // Uses replace_open rather than replace_open_exact. Writes to /dev/full fail with ENOSPC, and
  // the buffered fputs leaves that failure to surface at the commit.
  ASSERT_EQ(replace_open("/dev/full", &file), REPLACE_OK);
  std::fputs("x", file.stream);
  EXPECT_EQ(replace_commit(&file), REPLACE_ERR_WRITE);
  EXPECT_EQ(file.error, ENOSPC);
  // so does a regular file, whose stream would lose the reason on the way
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // With SIGXFSZ ignored, a write past the 1024-byte size limit fails with EFBIG instead of ending
  // the process.
  const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
  const rlimit small{1024, before.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ReplaceFile large;
  ASSERT_EQ(replace_open_exact(dir.file("large.qzm").c_str(), &large), REPLACE_OK);
  const std::string bytes(1 << 16, 'x');
  // 65536 bytes exceed the 1024-byte limit; the fwrite result is ignored, so the commit alone must
  // report the failure.
  std::fwrite(bytes.data(), 1, bytes.size(), large.stream);
  EXPECT_EQ(replace_commit(&large), REPLACE_ERR_WRITE);
  // Restores the limit and the handler before the checks, so later tests run under the old
  // settings.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(large.error, EFBIG);
  // A failed commit leaves nothing under the final name.
  EXPECT_FALSE(dir.exists("large.qzm"));
}

TEST(FileReplace, AnOutputThatIsTheInputIsRecognised) {
  ScratchDir dir;
  dir.write("a.3ds", std::string("model"));
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("a.3ds", dir.file("link.3ds").c_str()), 0);
  ASSERT_EQ(link(dir.file("a.3ds").c_str(), dir.file("hard.3ds").c_str()), 0);
  // Points at new.qzm, which does not exist, so the link dangles.
  ASSERT_EQ(symlink("new.qzm", dir.file("dangling").c_str()), 0);
  dir.write("b.3ds", std::string("model"));
  struct Case {
    const char* name;
    std::string output;
    bool same;
  };
  const Case cases[] = {
      {"the same name", dir.file("a.3ds"), true},
      {"through a dot", dir.path() + "/./a.3ds", true},
      {"through a parent", dir.path() + "/sub/../a.3ds", true},
      {"a symbolic link to it", dir.file("link.3ds"), true},
      {"a hard link to it", dir.file("hard.3ds"), true},
      {"another file with the same bytes", dir.file("b.3ds"), false},
      {"a file not there yet", dir.file("a.qzm"), false},
      {"a link to a file not there yet", dir.file("dangling"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(replace_would_overwrite(dir.file("a.3ds").c_str(), c.output.c_str()), c.same);
  }
  // An input that does not exist is never taken as overwritten, even when the output has the same
  // name.
  EXPECT_FALSE(replace_would_overwrite(dir.file("missing.3ds").c_str(), dir.file("missing.3ds").c_str()));
}

}  // namespace
