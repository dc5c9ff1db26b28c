// Hostile surroundings and inputs through the real binary: an output that
// cannot be written ends with one error line, exit status 1 and no file (an
// old output untouched); a very long chain of point arrays still converts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"
#include "support/triangle.h"

namespace {

using Names = std::vector<std::string>;

bool can_run_as_nobody(const std::string& dir) {
  if (geteuid() != 0) return false;
  // setpriv must exist and the binary must be reachable for that user
  return run_program(dir, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           QZM_BINARY})
             .status == 0;
}

// A link to a missing /dev/full would make the converter create it.
bool have_dev_full() {
  struct stat info;
  return stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode);
}

TEST(HostileOutput, UnwritableOutputGivesErrorSaving) {
  struct Case {
    const char* name;
    bool as_nobody;      // run as user 65534, who cannot write RO/
    const char* argument;
    const char* output;  // as the converter names it
    Names left;          // entries of the directory afterwards
  };
  const Case cases[] = {
      {"missing directory", false, "nodir/out.qzm", "NODIR/OUT.QZM", {"IN.3DS", "RO"}},
      {"directory the user cannot write", true, "ro/out.qzm", "RO/OUT.QZM", {"IN.3DS", "RO"}},
  };
  std::string skipped;  // why a case could not run
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.write("IN.3DS", triangle_3ds());
    ASSERT_EQ(mkdir(dir.file("RO").c_str(), 0555), 0);
    std::vector<std::string> argv{QZM_BINARY, "in.3ds", c.argument};
    if (c.as_nobody) {
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
      ASSERT_EQ(chmod(dir.file("IN.3DS").c_str(), 0644), 0);
      if (!can_run_as_nobody(dir.path())) {
        skipped = std::string(c.name) + " needs root, setpriv and a binary that user 65534 can run";
        continue;
      }
      argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const RunResult run = run_program(dir.path(), argv);
    EXPECT_EQ(run.out,
              BANNER + converted_output("IN.3DS", c.output) + console::error_saving(c.output));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.list(), c.left);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("RO")));
  }
  // the other cases ran, but the run must not count as a full pass
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(HostileOutput, FullDiskLeavesNoFileAndTheOldOutputUntouched) {
  // a model of about 3 KB, so that writing fails part way through
  const BuildObject sphere = make_sphere("BALL", 8, 8, 1.0f, true);
  const int vertices = sphere_vertex_count(8, 8);
  const int faces = sphere_face_count(8, 8);
  ASSERT_GT(9 + 12 * vertices + 18 * faces, 2048);
  const std::string failed = BANNER + converted_output("IN.3DS", "OUT.QZM", faces, vertices) +
                             console::error_saving("OUT.QZM");

  if (have_dev_full()) {
    SCOPED_TRACE("output is a link to /dev/full");
    ScratchDir dir;
    dir.write("IN.3DS", build_3ds({sphere}));
    ASSERT_EQ(symlink("/dev/full", dir.file("OUT.QZM").c_str()), 0);
    const RunResult run = run_qzm(dir.path(), {"in.3ds", "out.qzm"});
    EXPECT_EQ(run.out, failed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.list(), (Names{"IN.3DS", "OUT.QZM"}));
    char target[32] = {};
    EXPECT_EQ(readlink(dir.file("OUT.QZM").c_str(), target, sizeof target - 1), 9);
    EXPECT_STREQ(target, "/dev/full");
  }
  {
    SCOPED_TRACE("writes fail beyond the first kilobyte");
    ScratchDir dir;
    dir.write("IN.3DS", build_3ds({sphere}));
    dir.write("OUT.QZM", std::string("old output"));
    const RunResult run =
        run_program(dir.path(), {"sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"",
                                 QZM_BINARY, "in.3ds", "out.qzm"});
    EXPECT_EQ(run.out, failed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.list(), (Names{"IN.3DS", "OUT.QZM"}));
    EXPECT_EQ(dir.read("OUT.QZM"), hex_bytes("6F 6C 64 20 6F 75 74 70 75 74"));
  }
  if (!have_dev_full()) GTEST_SKIP() << "/dev/full is missing: the link case did not run";
}

TEST(HostileInput, FiftyThousandPointArraysConvert) {
  // one point per array, all in one triangle mesh, and two faces at the ends
  constexpr int POINTS = 50000;
  std::vector<unsigned char> mesh;
  for (int i = 0; i < POINTS; ++i) {
    std::vector<unsigned char> point;
    put_u16le(point, 1);
    put_f32le(point, static_cast<float>(i % 3 == 1));
    put_f32le(point, static_cast<float>(i % 3 == 2));
    put_f32le(point, 0.0f);
    append_chunk(mesh, 0x4110, point);
  }
  std::vector<unsigned char> faces;
  put_u16le(faces, 2);
  for (int corner : {0, 1, 2, 0, POINTS - 3, POINTS - 2, POINTS - 1, 0}) put_u16le(faces, corner);
  append_chunk(mesh, 0x4120, faces);
  std::vector<unsigned char> file;
  std::vector<unsigned char> triangle_mesh;
  append_chunk(triangle_mesh, 0x4100, mesh);
  append_chunk(file, 0x4D4D, triangle_mesh);

  ScratchDir dir;
  dir.write("MANY.3DS", file);
  const RunResult run = run_qzm(dir.path(), {"many.3ds"});
  // the points that no face uses get no vertex normal: the warning is expected
  EXPECT_EQ(run.out, BANNER + console::loading("MANY.3DS") + console::CALCULATING +
                         console::normals(0, 2, POINTS) + console::NORMALS_WARNING +
                         console::saving("MANY.QZM"));
  EXPECT_EQ(run.status, 0);
  const Bytes out = dir.read("MANY.QZM");
  ASSERT_EQ(out.size(), 9u + 12u * POINTS + 12u * 2);
  // second face record, right after the first: 49997, 49998, 49999
  EXPECT_EQ(Bytes(out.begin() + 9 + 6 * POINTS + 6, out.begin() + 9 + 6 * POINTS + 12),
            hex_bytes("4D C3 4E C3 4F C3"));
}

}  // namespace
