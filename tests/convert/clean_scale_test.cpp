// The largest clean scale from the extreme coordinates, against a search of
// every scale by halving, which asks the writer's position rule itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "convert/convert.h"
#include "writer/qzm_writer.h"

namespace {

// Runs every coordinate through the writer's own position_value with one shared counter. The value
// it returns is dropped; only whether the counter moved off zero matters, so a single clipped
// coordinate is enough to make the scale clip.
bool clips(const std::vector<float>& coordinates, std::int32_t scale) {
  int clipped = 0;
  for (const float c : coordinates) position_value(c, scale, &clipped);
  return clipped != 0;
}

// Clipping only grows with the scale, so halving finds the edge.
std::int32_t by_halving(const std::vector<float>& coordinates) {
  // When even scale 1 clips, no scale is clean and the answer is 0, as the pinned cases expect for
  // 32767.5, NaN and either infinity.
  if (clips(coordinates, 1)) return 0;
  // The search keeps one invariant: clean never clips, and clipping is taken to clip. Starting
  // clipping one past MAX_SCALE_FACTOR lets MAX_SCALE_FACTOR itself come out as the answer.
  std::int32_t clean = 1, clipping = MAX_SCALE_FACTOR + 1;
  // The loop stops when the two bounds are adjacent, so clean is the largest scale that does not
  // clip; for {2.0} that is 16383.
  while (clipping - clean > 1) {
    // While the gap is above one, middle lies strictly between the bounds, so each step narrows
    // the gap.
    const std::int32_t middle = clean + (clipping - clean) / 2;
    (clips(coordinates, middle) ? clipping : clean) = middle;
  }
  return clean;
}

// Values at the 16-bit limits and at the edges of scales, their neighbours,
// halves, both zeros, the tiny, the huge and what is not a number.
std::vector<float> edge_values() {
  constexpr float INF = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               1.0f,
                               2.0f,
                               3.0f,
                               16383.5f,
                               16384.0f,
                               32766.5f,
                               32767.0f,
                               32767.5f,
                               32768.0f,
                               65535.0f,
                               1e-30f,
                               1e30f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(),
                               INF,
                               std::numeric_limits<float>::quiet_NaN()};
  // For each scale, edge is 32767 / scale worked in double and rounded to float. Its two float
  // neighbours sit just either side of where that scale begins to clip.
  for (const std::int32_t scale : {2, 3, 7, 10, 255, 256, 1000, 4097, 32766, 32767}) {
    const float edge = static_cast<float>(32767.0 / scale);
    values.push_back(edge);
    values.push_back(std::nextafter(edge, INF));
    values.push_back(std::nextafter(edge, 0.0f));
    values.push_back(static_cast<float>((32767.0 + 1.0 / 1024) / scale));  // the rounding midpoint
  }
  // These are the float neighbours of 32767 itself, the coordinate that still fits at scale 1.
  values.push_back(std::nextafter(32767.0f, INF));
  values.push_back(std::nextafter(32767.0f, 0.0f));
  // The count is taken before negating, so the negated copies do not extend the loop. The list
  // holds 61 values and ends with 122; -0.0 turns back into 0.0.
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  return values;
}

// The expected scales follow floor(32767 / largest magnitude). For {0.5, -3.0} that is 32767 / 3 =
// 10922.33, giving 10922; an empty list and {0.0} both get the top scale.
TEST(CleanScale, PinnedValues) {
  struct Case {
    std::vector<float> coordinates;
    std::int32_t scale;
  };
  const Case cases[] = {
      {{}, 32767},      {{0.0f}, 32767},
      {{1.0f}, 32767},  {{2.0f}, 16383},
      {{-2.0f}, 16383}, {{32767.0f}, 1},
      {{-32767.0f}, 1}, {{32767.5f}, 0},
      {{-32767.5f}, 0}, {{0.5f, -3.0f}, 10922},
      {{1.0f, NAN}, 0}, {{INFINITY}, 0},
      {{-INFINITY}, 0}, {{1e-30f, -1e-30f}, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.coordinates));
    EXPECT_EQ(convert_largest_clean_scale(c.coordinates), c.scale);
  }
}

// Each value is checked alone, then every ordered pair is checked with 0.25 added, about 15
// thousand lists. ASSERT stops at the first pair that disagrees with the halving search.
TEST(CleanScale, EveryEdgeValueAndPairAsHalvingFindsIt) {
  const std::vector<float> values = edge_values();
  for (const float a : values) {
    SCOPED_TRACE(testing::Message() << "a = " << a);
    EXPECT_EQ(convert_largest_clean_scale(std::vector<float>{a}), by_halving({a}));
    for (const float b : values) {
      const std::vector<float> both = {a, b, 0.25f};
      ASSERT_EQ(convert_largest_clean_scale(both), by_halving(both)) << "b = " << b;
    }
  }
}

}  // namespace
