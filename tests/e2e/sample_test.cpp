// The bundled sample converts, and its .3DS and .ASC forms give the same bytes.
#include <gtest/gtest.h>

#include "model_builder.h"
#include "support/test_files.h"

TEST(Sample, ThreeDsAndAscConvertToTheSameBytes) {
  ScratchDir dir;
  const std::vector<BuildObject> model = sample_model();
  dir.write("SAMPLE.3DS", build_3ds(model));
  dir.write("OTHER.ASC", build_asc(model));
  const RunResult from_3ds = run_qzm(dir.path(), {"sample.3ds", "-c", "-s50"});
  const RunResult from_asc = run_qzm(dir.path(), {"other.asc", "-c", "-s50"});
  EXPECT_EQ(from_3ds.status, 0) << from_3ds.out;
  EXPECT_EQ(from_asc.status, 0) << from_asc.out;
  const Bytes a = dir.read("SAMPLE.QZM");
  const Bytes b = dir.read("OTHER.QZM");
  EXPECT_EQ(a.size(), 9u + 12u * 276u + 18u * 400u);
  EXPECT_EQ(a, b);
}
