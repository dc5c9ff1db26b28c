// Exhausted memory while the store grows ends the run with a message.
#include <gtest/gtest.h>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"

TEST(OutOfMemory, EndsWithNotEnoughMemory) {
#ifdef QZM_SANITIZED
  GTEST_SKIP() << "an address-space limit cannot hold a sanitized process";
#endif
  // Every triangle mesh holding one point takes a whole block of 256 vertices,
  // so this small file asks for far more memory than the limit below.
  Bytes meshes;
  for (int i = 0; i < 20000; ++i) {
    Bytes points;
    put_u16le(points, 1);
    for (int k = 0; k < 3; ++k) put_f32le(points, 1.0f);
    Bytes mesh;
    append_chunk(mesh, 0x4110, points);
    append_chunk(meshes, 0x4100, mesh);
  }
  Bytes editor;
  append_chunk(editor, 0x3D3D, meshes);
  Bytes file;
  append_chunk(file, 0x4D4D, editor);
  ScratchDir dir;
  dir.write("MANY.3DS", file);
  const RunResult run =
      run_program(dir.path(), {"sh", "-c", std::string("ulimit -v 40000 && exec '") + QZM_BINARY + "' many.3ds"});
  EXPECT_EQ(run.out, BANNER + console::loading("MANY.3DS") + console::NOT_ENOUGH_MEMORY);
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(dir.exists("MANY.QZM"));
}
