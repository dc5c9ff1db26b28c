// Saving through the real binary when the output cannot be written, and what
// becomes of the file, its mode and the links that lead to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "model_builder.h"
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

// Every entry under dir, directories included, relative and sorted.
Names all_entries(const ScratchDir& dir) {
  Names names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(entry.path().lexically_relative(dir.path()).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool have_dev_full() {
  struct stat info;
  return stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode);
}

// qzm run by a user whom file modes bind: root is not, so root runs it as
// user 65534. Empty when that cannot be done here.
std::vector<std::string> unprivileged_qzm(const std::string& dir) {
  if (geteuid() != 0) return {QZM_BINARY};
  const std::vector<std::string> as_nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QZM_BINARY};
  // setpriv must exist and the binary must be reachable for that user
  if (run_program(dir, as_nobody).status != 0) return {};
  return as_nobody;
}

// The models the save cases convert.
enum class Model {
  HandTriangle,   // TRI.3DS, the hand-counted triangle
  BuiltTriangle,  // IN.3DS, the builder's triangle
  Sphere,         // IN.3DS, about 3 KB of output, so that writing can fail part way
};

struct ModelFile {
  std::string name;
  Bytes bytes;
  int faces;
  int vertices;
};

ModelFile model_file(Model model) {
  switch (model) {
    case Model::HandTriangle:
      return {"TRI.3DS", hex_bytes(TRIANGLE_3DS_HEX), 1, 3};
    case Model::BuiltTriangle:
      return {"IN.3DS", triangle_3ds(), 1, 3};
    case Model::Sphere:
      break;
  }
  return {"IN.3DS", build_3ds({make_sphere("BALL", 8, 8, 1.0f, true)}), sphere_face_count(8, 8),
          sphere_vertex_count(8, 8)};
}

void link_to_dev_full(const ScratchDir& dir) { ASSERT_EQ(symlink("/dev/full", dir.file("OUT.QZM").c_str()), 0); }

// Every failed save ends with "Error Saving", exit status 1 and no new file;
// whatever stood at the output before is left as it was.
struct SaveFailure {
  const char* name;
  Model model;
  void (*setup)(const ScratchDir& dir);
  bool unprivileged;  // run by a user whom modes bind
  int size_limit;     // ulimit -f in 512-byte blocks; -1: none
  const char* argument;
  const char* output;                 // as the converter names it
  Names left;                         // every entry afterwards, directories included
  const char* link_target = nullptr;  // OUT.QZM still leads there
  const char* kept_text = nullptr;    // OUT.QZM still holds this
  mode_t kept_mode = 0;               // and still has this mode
};

const SaveFailure SAVE_FAILURES[] = {
    {"LinkToDevFull",
     Model::HandTriangle,
     link_to_dev_full,
     false,
     -1,
     "out.qzm",
     "OUT.QZM",
     {"OUT.QZM", "TRI.3DS"},
     "/dev/full"},
    {"LinkToDevFullWithABiggerModel",
     Model::Sphere,
     link_to_dev_full,
     false,
     -1,
     "out.qzm",
     "OUT.QZM",
     {"IN.3DS", "OUT.QZM"},
     "/dev/full"},
    {"NoByteCanBeWritten",
     Model::HandTriangle,
     [](const ScratchDir& dir) { dir.write("OUT.QZM", std::string("previous")); },
     false,
     0,
     "out.qzm",
     "OUT.QZM",
     {"OUT.QZM", "TRI.3DS"},
     nullptr,
     "previous"},
    {"WritesFailBeyondTheFirstKilobyte",
     Model::Sphere,
     [](const ScratchDir& dir) { dir.write("OUT.QZM", std::string("old output")); },
     false,
     2,
     "out.qzm",
     "OUT.QZM",
     {"IN.3DS", "OUT.QZM"},
     nullptr,
     "old output"},
    {"OutputIsADirectory",
     Model::HandTriangle,
     [](const ScratchDir& dir) { ASSERT_EQ(mkdir(dir.file("OUT.QZM").c_str(), 0755), 0); },
     false,
     -1,
     "out.qzm",
     "OUT.QZM",
     {"OUT.QZM", "TRI.3DS"}},
    {"MissingDirectory",
     Model::HandTriangle,
     [](const ScratchDir&) {},
     false,
     -1,
     "nodir/out.qzm",
     "NODIR/OUT.QZM",
     {"TRI.3DS"}},
    {"LinkToItself",
     Model::HandTriangle,
     [](const ScratchDir& dir) { ASSERT_EQ(symlink("OUT.QZM", dir.file("OUT.QZM").c_str()), 0); },
     false,
     -1,
     "out.qzm",
     "OUT.QZM",
     {"OUT.QZM", "TRI.3DS"}},
    // the user may create and rename files here, but not write OUT.QZM
    {"ReadOnlyOutput",
     Model::HandTriangle,
     [](const ScratchDir& dir) {
       dir.write("OUT.QZM", std::string("protected"));
       ASSERT_EQ(chmod(dir.file("OUT.QZM").c_str(), 0444), 0);
       ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
     },
     true,
     -1,
     "out.qzm",
     "OUT.QZM",
     {"OUT.QZM", "TRI.3DS"},
     nullptr,
     "protected",
     0444},
    {"DirectoryTheUserCannotWrite",
     Model::BuiltTriangle,
     [](const ScratchDir& dir) {
       ASSERT_EQ(mkdir(dir.file("RO").c_str(), 0555), 0);
       ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
       ASSERT_EQ(chmod(dir.file("IN.3DS").c_str(), 0644), 0);
     },
     true,
     -1,
     "ro/out.qzm",
     "RO/OUT.QZM",
     {"IN.3DS", "RO"}},
};

// Names the case in listings instead of dumping its bytes.
void PrintTo(const SaveFailure& c, std::ostream* out) { *out << c.name; }

class ThreeDsSaveFailure : public testing::TestWithParam<SaveFailure> {};

TEST_P(ThreeDsSaveFailure, ReportsErrorSavingAndLeavesWhatWasThere) {
  const SaveFailure& c = GetParam();
  if (c.setup == link_to_dev_full && !have_dev_full()) {
    GTEST_SKIP() << "/dev/full is missing; a link to it would create it";
  }
  const ModelFile model = model_file(c.model);
  if (c.model == Model::Sphere) {
    ASSERT_GT(9 + 12 * model.vertices + 18 * model.faces, 2048);
  }
  ScratchDir dir;
  dir.write(model.name, model.bytes);
  ASSERT_NO_FATAL_FAILURE(c.setup(dir));
  std::vector<std::string> argv{QZM_BINARY};
  if (c.unprivileged) {
    argv = unprivileged_qzm(dir.path());
    if (argv.empty()) GTEST_SKIP() << "as root this needs setpriv and a binary user 65534 can run";
  }
  if (c.size_limit >= 0) {
    const std::string limit = "trap '' XFSZ; ulimit -f " + std::to_string(c.size_limit) + "; exec \"$0\" \"$@\"";
    argv.insert(argv.begin(), {"sh", "-c", limit});
  }
  std::string input = model.name;
  for (char& ch : input) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  argv.insert(argv.end(), {input, c.argument});
  const RunResult run = run_program(dir.path(), argv);
  EXPECT_EQ(run.out, BANNER + converted_output(model.name, c.output, model.faces, model.vertices) +
                         console::error_saving(c.output));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(all_entries(dir), c.left);
  if (c.link_target != nullptr) {
    char target[64] = {};
    EXPECT_GT(readlink(dir.file("OUT.QZM").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, c.link_target);
  }
  if (c.kept_text != nullptr) {
    EXPECT_EQ(text_of(dir.read("OUT.QZM")), c.kept_text);
  }
  if (c.kept_mode != 0) {
    EXPECT_EQ(mode_of(dir.file("OUT.QZM")), c.kept_mode);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreeDsSaveFailure, testing::ValuesIn(SAVE_FAILURES),
                         [](const testing::TestParamInfo<SaveFailure>& row) { return std::string(row.param.name); });

// An output name that is a symbolic link is replaced as a name, as mv
// replaces it: the file it leads to is never written through it, whoever
// planted the link.
TEST(ThreeDsSave, ASymlinkOutputIsReplacedNotWrittenThrough) {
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
    EXPECT_FALSE(is_symlink(t.dir.file("OUT.QZM")));
    EXPECT_EQ(hex_string(t.dir.read("OUT.QZM")), hex_string(hex_bytes(TRIANGLE_QZM_S100_HEX)));
    EXPECT_EQ(t.dir.list(), (Names{"OUT.QZM", "TRI.3DS", "models"}));
    EXPECT_EQ(names_in(t.dir.file("models")), c.target_exists ? Names{"real.qzm"} : Names{});
    if (c.target_exists) {
      EXPECT_EQ(t.dir.read("models/real.qzm"), Bytes({'o', 'l', 'd'}));
    }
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
        t.dir.path(), {"sh", "-c", std::string("umask ") + c.umask + "; exec \"$0\" \"$@\"", QZM_BINARY, "tri.3ds"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(t.dir.read("TRI.QZM").size(), 57u);
    EXPECT_EQ(mode_of(t.dir.file("TRI.QZM")), c.expected);
  }
}

}  // namespace

namespace {

// An output that names the input, however it is spelt, must not destroy it.
TEST(ThreeDsSave, AnOutputThatIsTheInputIsRefused) {
  struct Case {
    const char* name;
    const char* output;
    const char* printed;
  };
  const Case cases[] = {
      {"the same name", "tri.3ds", "TRI.3DS"},
      {"another case", "Tri.3ds", "TRI.3DS"},
      {"through a dot", "./tri.3ds", "./TRI.3DS"},
      {"through a directory and back", "models/../tri.3ds", "MODELS/../TRI.3DS"},
      {"a link to it", "link.3ds", "LINK.3DS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleDir t;
    ASSERT_EQ(mkdir(t.dir.file("models").c_str(), 0755), 0);
    ASSERT_EQ(symlink("TRI.3DS", t.dir.file("LINK.3DS").c_str()), 0);
    const RunResult run = run_qzm(t.dir.path(), {"tri.3ds", c.output});
    EXPECT_EQ(run.out, BANNER + converted_output("TRI.3DS", c.printed) + console::error_saving(c.printed));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(hex_string(t.dir.read("TRI.3DS")), hex_string(hex_bytes(TRIANGLE_3DS_HEX)));
    EXPECT_EQ(t.dir.list(), (Names{"LINK.3DS", "TRI.3DS", "models"}));
  }
}

}  // namespace
