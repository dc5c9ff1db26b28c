// What no input may do to any qzmtool command: end it by an importer's crash,
// make it write over its input or through a link, leave a worker behind, or
// write where standard output was closed.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "model_builder.h"
#include "support/triangle.h"
#include "tool_support.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The two reproducers are Assimp's own faults (a double free in its FBX
// reader, a read at address 1 in its glTF reader); what is tested is that
// they end a worker and nothing else.
TEST(ToolSafety, AnImporterCrashIsAnErrorOfEveryCommand) {
#ifndef QZM_WITH_ASSIMP
  GTEST_SKIP() << "built without the import library";
#else
  const struct {
    const char* name;
    std::vector<std::string> args;  // FILE stands for the crashing input
    const char* output;             // must not be there afterwards
  } cases[] = {
      {"info", {"info", "FILE"}, nullptr},
      {"info --json", {"info", "--json", "FILE"}, nullptr},
      {"view", {"view", "FILE", "-o", "out.html"}, "out.html"},
      {"render", {"render", "FILE", "out.png"}, "out.png"},
      {"convert", {"convert", "FILE", "-o", "out.qzm"}, "out.qzm"},
  };
  for (const char* fixture : {"crash.fbx", "crash.glb"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(fixture) + ": " + c.name);
      ScratchDir dir;
      std::filesystem::copy_file(std::string(QZM_TEST_DATA) + "/" + fixture, dir.file(fixture));
      std::vector<std::string> args = c.args;
      for (std::string& arg : args) arg = arg == "FILE" ? fixture : arg;
      const RunResult r = run_qzmtool(dir.path(), args);
      EXPECT_EQ(r.end_signal, 0) << "the command itself died";
      EXPECT_EQ(r.status, 1);
      // a sanitizer turns the fault into its own exit instead of a signal
#ifdef QZM_SANITIZED
      EXPECT_TRUE(contains(r.err, "the import ") || contains(r.err, "the conversion ")) << r.err;
#else
      EXPECT_TRUE(contains(r.err, " crashed: ")) << r.err;
#endif
      if (c.output != nullptr) {
        EXPECT_FALSE(dir.exists(c.output));
      }
    }
  }
#endif
}

// An output is never the input, and a link at the output's name is replaced
// as a name: the file it leads to is untouched.
TEST(ToolSafety, NoCommandWritesOverItsInputOrThroughALink) {
  const Bytes model = triangle_qzm_scaled(100);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool refused;  // the input itself: refused, nothing written
    const char* input = "a.qzm";
    const char* link = "link";  // export writes only the formats its extension names
  } cases[] = {
      {"view over its input", {"view", "a.qzm", "-o", "a.qzm"}, true},
      {"render over its input", {"render", "a.qzm", "a.qzm"}, true},
#ifdef QZM_WITH_ASSIMP  // export writes through the import library's exporter
      {"export over its input", {"export", "a.glb", "a.glb"}, true, "a.glb"},
#endif
      {"view through a link", {"view", "a.qzm", "-o", "link"}, false},
      {"render through a link", {"render", "a.qzm", "link"}, false},
#ifdef QZM_WITH_ASSIMP
      {"export through a link", {"export", "a.qzm", "link.glb"}, false, "a.qzm", "link.glb"},
#endif
      {"convert through a link", {"convert", "-q", "t.3ds", "-o", "link"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write(c.input, model);
    dir.write("t.3ds", triangle_3ds());
    dir.write("victim", std::string("precious"));
    ASSERT_EQ(symlink("victim", dir.file(c.link).c_str()), 0);
    const RunResult r = run_qzmtool(dir.path(), c.args);
    EXPECT_TRUE(dir.read(c.input) == model) << "the input was written over";
    EXPECT_EQ(text_of(dir.read("victim")), "precious") << "written through the link";
    if (c.refused) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "qzmtool: cannot write " + std::string(c.input) + ": it is the input\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      struct stat info;
      ASSERT_EQ(lstat(dir.file(c.link).c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link was not replaced";
    }
  }
}

// Runs fn as user 65534 in a child process.
template <class Fn>
void as_nobody(Fn fn) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Another user plants links in a shared sticky folder: at an output's name,
// and as a folder that --parents would enter.
TEST(ToolSafety, LinksPlantedByAnotherUserInASharedFolderLeadNowhere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant links as another user";
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  mkdir(dir.file("shared").c_str(), 01777);
  ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
  mkdir(dir.file("elsewhere").c_str(), 0755);
  dir.write("victim", std::string("precious"));
  mkdir(dir.file("a").c_str(), 0755);
  dir.write("in.3ds", triangle_3ds());
  dir.write("a/in.3ds", triangle_3ds());
  const std::string shared = dir.file("shared");
  const std::string victim = dir.file("victim");
  const std::string elsewhere = dir.file("elsewhere");
  as_nobody([&] {
    return symlink(victim.c_str(), (shared + "/in.qzm").c_str()) == 0 &&
           symlink(elsewhere.c_str(), (shared + "/a").c_str()) == 0;
  });
  RunResult r = run_qzmtool(dir.path(), {"convert", "-q", "in.3ds", "-d", "shared"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(text_of(dir.read("victim")), "precious");
  struct stat info;
  ASSERT_EQ(lstat(dir.file("shared/in.qzm").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  r = run_qzmtool(dir.path(), {"convert", "-q", "--parents", "a/in.3ds", "-d", "shared"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "shared/a is a symbolic link of another user")) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The processes whose parent is pid.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid) {
      children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return children;
}

// Alive: there, and not a zombie waiting for a parent that may never reap it.
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A worker stuck in an import (its model's buffer is a pipe) dies with the
// command that started it, even one killed without a chance to clean up.
TEST(ToolSafety, WorkersDieWithTheirParent) {
#ifndef QZM_WITH_ASSIMP
  GTEST_SKIP() << "built without the import library";
#else
  for (const std::vector<std::string>& args : {std::vector<std::string>{"convert", "-q", "hang.gltf", "-o", "out.qzm"},
                                               std::vector<std::string>{"info", "hang.gltf"}}) {
    SCOPED_TRACE(args[0]);
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.bin").c_str(), 0600), 0);
    dir.write("hang.gltf", std::string(HANGING_GLTF));
    const pid_t tool = fork();
    ASSERT_GE(tool, 0);
    if (tool == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(QZMTOOL_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // the worker is there once qzmtool has a child
    std::vector<pid_t> workers;
    for (int i = 0; i < 1000 && workers.empty(); ++i) {
      workers = children_of(tool);
      if (workers.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(workers.empty());
    kill(tool, SIGKILL);
    int status = 0;
    waitpid(tool, &status, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool left = true;
    while (left && std::chrono::steady_clock::now() < deadline) {
      left = false;
      for (const pid_t worker : workers) left = left || alive(worker);
      if (left) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(left) << "a worker outlived its parent";
    for (const pid_t worker : workers) kill(worker, SIGKILL);
  }
#endif
}

// Descriptors 0 to 2 closed at the start are never taken by a file or a
// socket: output to a closed standard output is an error.
TEST(ToolSafety, ClosedStandardDescriptorsStayClosedToOutput) {
  const struct {
    const char* name;
    const char* redirections;
    const char* output;
    int status;
    const char* err;  // standard error, when it is open
  } cases[] = {
      {"-o - with standard output closed", ">&-", "-", 1,
       "t.3ds: error: cannot write standard output: Bad file descriptor\n"},
      {"-o - with standard output and error closed", ">&- 2>&-", "-", 1, nullptr},
      {"a file with every standard descriptor closed", "<&- >&- 2>&-", "out.qzm", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("t.3ds", triangle_3ds());
    const std::string script = std::string("exec \"$0\" convert -q t.3ds -o ") + c.output + " " + c.redirections;
    const RunResult r = run_program(dir.path(), {"sh", "-c", script, QZMTOOL_BINARY});
    EXPECT_EQ(r.status, c.status);
    if (c.err != nullptr) {
      EXPECT_EQ(r.err, c.err);
    }
    if (c.status == 0) {
      EXPECT_TRUE(dir.read(c.output) == triangle_qzm_scaled(1));
    }
  }
}

// A failed write says why, as the system names it (a limit on the file's
// size stands in for a full disk, with SIGXFSZ ignored as a full disk sends none).
TEST(ToolSafety, AFailedWriteSaysWhy) {
  ScratchDir dir;
  dir.write("sample.3ds", build_3ds(sample_model()));
  const RunResult r = run_program(
      dir.path(),
      {"sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" convert -q sample.3ds -o out.qzm", QZMTOOL_BINARY});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sample.3ds: error: cannot write out.qzm: File too large\n");
  EXPECT_FALSE(dir.exists("out.qzm"));
}

// Positions that are not finite numbers are refused with their count, not
// stored as clipped limits.
TEST(ToolSafety, NonFinitePositionsAreRefused) {
#ifndef QZM_WITH_ASSIMP
  GTEST_SKIP() << "built without the import library";
#else
  const std::string model = "/usr/share/assimp/models/glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb";
  if (!std::filesystem::exists(model)) GTEST_SKIP() << "needs Debian's assimp-testmodels";
  ScratchDir dir;
  const RunResult r = run_qzmtool(dir.path(), {"convert", "-q", model, "-o", "out.qzm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "error: ") && contains(r.err, " positions are not finite numbers\n")) << r.err;
  EXPECT_FALSE(dir.exists("out.qzm"));
#endif
}

}  // namespace
