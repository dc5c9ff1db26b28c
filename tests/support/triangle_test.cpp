// The forms of the shared triangle agree: the hand-counted .3DS file and the
// builder's convert to the same QZM bytes, which are the hand-worked ones.
#include "support/triangle.h"

#include <gtest/gtest.h>

TEST(TriangleFixture, EveryFormIsTheSameTriangle) {
  EXPECT_EQ(hex_string(triangle_qzm_scaled(100)), hex_string(hex_bytes(TRIANGLE_QZM_S100_HEX)));
  ScratchDir dir;
  dir.write("HAND.3DS", hex_bytes(TRIANGLE_3DS_HEX));
  dir.write("BUILT.3DS", triangle_3ds("A"));
  for (const char* name : {"HAND", "BUILT"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(run_qzm(dir.path(), {std::string(name) + ".3DS", "-S100"}).status, 0);
    EXPECT_EQ(hex_string(dir.read(std::string(name) + ".QZM")), hex_string(triangle_qzm_scaled(100)));
  }
}
