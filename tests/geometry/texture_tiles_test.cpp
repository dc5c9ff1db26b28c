// Texture tiles: a vertex is copied only for a face that wants another pair
// of it, and a pair is a value, so both zeros are one pair on every platform.
#include "geometry/texture_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/plain_model.h"

namespace {

PlainModel one_object(const std::vector<TexCoord>& pairs, const std::vector<std::uint32_t>& corners) {
  PlainModel model;
  PlainObject& object = model.objects.emplace_back();
  object.positions.assign(pairs.size(), Vector3{1.0f, 2.0f, 3.0f});
  object.texcoords = pairs;
  object.corners = corners;
  return model;
}

TEST(TextureTiles, BothZerosAreOnePair) {
  // Vertex 0 has a -0 coordinate, vertex 3 a +0. fmin may return either zero
  // for the two, so the tile below a face is -0 or +0 by compiler, library
  // and corner order, and vertex 0's pair moved by it either zero: GCC and
  // clang each copied the vertex for some of these orders, not the same ones.
  struct Axis {
    const char* name;
    std::vector<TexCoord> pairs;
  };
  const Axis axes[] = {
      {"u", {{-0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {0.0f, 0.2f}}},
      {"v", {{0.5f, -0.0f}, {0.5f, 0.5f}, {0.9f, 0.5f}, {0.2f, 0.0f}}},
  };
  for (const Axis& axis : axes) {
    std::array<std::uint32_t, 3> first = {0, 1, 2};
    do {
      std::array<std::uint32_t, 3> second = {0, 1, 3};
      do {
        const std::vector<std::uint32_t> corners = {first[0], first[1], first[2], second[0], second[1], second[2]};
        SCOPED_TRACE(std::string(axis.name) + ", faces " + testing::PrintToString(corners));
        PlainModel model = one_object(axis.pairs, corners);
        EXPECT_EQ(tile_texture_coordinates(&model).vertices_added, 0u);
        EXPECT_EQ(model.objects[0].corners, corners);
      } while (std::next_permutation(second.begin(), second.end()));
    } while (std::next_permutation(first.begin(), first.end()));
  }
}

TEST(TextureTiles, AVertexInTwoTilesIsCopiedOnce) {
  // u = 1 is the right edge of tile 0 and the left edge of tile 1: the second
  // face wants (0, 0.5) of vertex 0, and the third reuses that copy
  PlainModel model =
      one_object({{1.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {1.5f, 0.5f}, {1.5f, 0.9f}}, {0, 1, 2, 0, 3, 4, 4, 3, 0});
  const TileReport report = tile_texture_coordinates(&model);
  EXPECT_EQ(report.vertices_added, 1u);
  EXPECT_EQ(report.faces_moved, 2u);
  const PlainObject& object = model.objects[0];
  EXPECT_EQ(object.corners, (std::vector<std::uint32_t>{0, 1, 2, 5, 3, 4, 4, 3, 5}));
  ASSERT_EQ(object.texcoords.size(), 6u);
  EXPECT_EQ(object.texcoords[0].u, 1.0f);
  EXPECT_EQ(object.texcoords[5].u, 0.0f);
  EXPECT_EQ(object.texcoords[5].v, 0.5f);
  EXPECT_EQ(object.texcoords[3].u, 0.5f);
}

TEST(TextureTiles, FacesAtTheEdgesOfTheFirstTile) {
  // one face each: pairs already inside the first tile stay bit for bit;
  // a face wholly on an edge of 1 moves a tile down, and -0 becomes +0
  struct Case {
    const char* name;
    std::vector<TexCoord> pairs;
    std::vector<TexCoord> after;
    std::size_t moved;
    std::size_t clamped;
  };
  const Case cases[] = {
      {"inside", {{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}}, {{0.0f, 0.0f}, {0.5f, 0.25f}, {1.0f, 1.0f}}, 0, 0},
      {"u on 1", {{1.0f, 0.0f}, {1.0f, 0.5f}, {1.0f, 0.9f}}, {{0.0f, 0.0f}, {0.0f, 0.5f}, {0.0f, 0.9f}}, 1, 0},
      {"v on 1", {{0.1f, 1.0f}, {0.2f, 1.0f}, {0.3f, 1.0f}}, {{0.1f, 0.0f}, {0.2f, 0.0f}, {0.3f, 0.0f}}, 1, 0},
      {"-0", {{-0.0f, 0.5f}, {0.5f, -0.0f}, {0.5f, 0.5f}}, {{0.0f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.5f}}, 0, 0},
      {"below 0", {{-0.5f, 0.5f}, {0.0f, 0.5f}, {0.25f, 0.5f}}, {{0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.5f}}, 0, 1},
      {"past 1", {{0.5f, 0.5f}, {1.5f, 0.5f}, {0.5f, 0.9f}}, {{0.5f, 0.5f}, {1.0f, 0.5f}, {0.5f, 0.9f}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainModel model = one_object(c.pairs, {0, 1, 2});
    const TileReport report = tile_texture_coordinates(&model);
    EXPECT_EQ(report.faces_moved, c.moved);
    EXPECT_EQ(report.faces_clamped, c.clamped);
    EXPECT_EQ(report.vertices_added, 0u);
    ASSERT_EQ(model.objects[0].texcoords.size(), c.after.size());
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      // bits: a -0 left in place would write the same byte but join apart
      EXPECT_EQ(std::bit_cast<std::uint32_t>(model.objects[0].texcoords[i].u),
                std::bit_cast<std::uint32_t>(c.after[i].u));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(model.objects[0].texcoords[i].v),
                std::bit_cast<std::uint32_t>(c.after[i].v));
    }
  }
}

}  // namespace
