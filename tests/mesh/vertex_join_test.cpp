// The joiner every reader and split numbers vertices with: equal keys share a
// number, new keys are numbered in the order first met.
#include "mesh/vertex_join.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

TEST(VertexJoin, NumbersKeysInTheOrderFirstMet) {
  VertexJoin<2> join;
  const std::vector<VertexJoin<2>::Key> keys = {{7, 1}, {3, 0}, {7, 1}, {7, 2}, {3, 0}, {0, 0}};
  const std::vector<std::uint32_t> numbers = {0, 1, 0, 2, 1, 3};
  const std::vector<bool> added = {true, true, false, true, false, true};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    const auto corner = join.join(keys[i]);
    EXPECT_EQ(corner.vertex, numbers[i]);
    EXPECT_EQ(corner.added, added[i]);
  }
}

// Past the table's first sizes, every key still finds its number.
TEST(VertexJoin, KeepsItsNumbersAsItGrows) {
  VertexJoin<3> join;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    const std::uint32_t k = i % 1000;
    const auto corner = join.join({k, k * 7919u, 1});
    ASSERT_EQ(corner.vertex, k) << i;
    ASSERT_EQ(corner.added, i < 1000) << i;
  }
}

TEST(VertexJoin, NumbersAfterTheVerticesThereAre) {
  VertexJoin<1> join(5);
  EXPECT_EQ(join.join({9}).vertex, 5u);
  EXPECT_EQ(join.join({2}).vertex, 6u);
  EXPECT_EQ(join.join({9}).vertex, 5u);
  join.restart(10);  // every key forgotten
  EXPECT_EQ(join.join({2}).vertex, 10u);
  EXPECT_EQ(join.join({9}).vertex, 11u);
  EXPECT_FALSE(join.join({2}).added);
}

// Floats join by their values' bits: the two zeros are one value, a NaN
// matches only its own bits.
TEST(VertexJoin, FloatsJoinByTheirValuesBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float a, b;
    bool joined;
  } cases[] = {
      {1.5f, 1.5f, true},
      {0.0f, -0.0f, true},
      {nan, nan, true},
      {nan, -nan, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.a) + " " + std::to_string(k.b));
    VertexJoin<1> join;
    join.join({value_bits(k.a)});
    EXPECT_EQ(!join.join({value_bits(k.b)}).added, k.joined);
  }
}
