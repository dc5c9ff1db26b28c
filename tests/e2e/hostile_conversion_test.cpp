// A hostile input through the real binary: a very long chain of point arrays
// still converts. Outputs that cannot be written are in three_ds_save_test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"

namespace {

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
  for (int corner : {0, 1, 2, 0, POINTS - 3, POINTS - 2, POINTS - 1, 0})
    put_u16le(faces, static_cast<std::uint16_t>(corner));
  append_chunk(mesh, 0x4120, faces);
  std::vector<unsigned char> file;
  std::vector<unsigned char> triangle_mesh;
  append_chunk(triangle_mesh, 0x4100, mesh);
  append_chunk(file, 0x4D4D, triangle_mesh);

  ScratchDir dir;
  dir.write("MANY.3DS", file);
  const RunResult run = run_qzm(dir.path(), {"many.3ds"});
  // the points that no face uses get no vertex normal: the warning is expected
  EXPECT_EQ(run.out, BANNER + console::loading("MANY.3DS") + console::CALCULATING + console::normals(0, 2, POINTS) +
                         console::NORMALS_WARNING + console::saving("MANY.QZM"));
  EXPECT_EQ(run.status, 0);
  const Bytes out = dir.read("MANY.QZM");
  ASSERT_EQ(out.size(), 9u + 12u * POINTS + 12u * 2);
  // second face record, right after the first: 49997, 49998, 49999
  EXPECT_EQ(Bytes(out.begin() + 9 + 6 * POINTS + 6, out.begin() + 9 + 6 * POINTS + 12), hex_bytes("4D C3 4E C3 4F C3"));
}

}  // namespace
