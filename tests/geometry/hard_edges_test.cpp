// Hard-edge fans: the faces around a vertex joined across the edges that no
// face flags, each corner known by the lowest corner of its fan.
#include "geometry/hard_edges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(HardEdgeFans, FlaggedEdgesPartTheFacesAroundAVertex) {
  // three faces around vertex 0: 0-1-2, 0-2-3, 0-3-4 (edges 0-2 and 0-3
  // are shared); corner 3f + k is corner k of face f
  const std::vector<std::uint32_t> fan = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  const struct {
    const char* name;
    std::vector<std::uint8_t> hard;
    std::vector<std::uint32_t> fans;
  } cases[] = {
      {"none", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 0, 2, 5, 0, 5, 8}},
      {"an outer edge", {1, 1, 0, 0, 1, 0, 0, 1, 1}, {0, 1, 2, 0, 2, 5, 0, 5, 8}},
      // edge 0-2 flagged by the second face alone parts it from the first
      {"one shared edge", {0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 3, 5, 8}},
      {"both shared edges", {0, 0, 1, 0, 0, 1, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(hard_edge_fans(fan, k.hard), k.fans);
  }
}

TEST(HardEdgeFans, AnEdgeOfMoreThanTwoFacesJoinsThemAllOrNone) {
  // three faces on edge 0-1, as a fin; the third flags it
  const std::vector<std::uint32_t> fin = {0, 1, 2, 1, 0, 3, 0, 1, 4};
  EXPECT_EQ(hard_edge_fans(fin, std::vector<std::uint8_t>(9, 0)),
            (std::vector<std::uint32_t>{0, 1, 2, 1, 0, 5, 0, 1, 8}));
  EXPECT_EQ(hard_edge_fans(fin, std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 0}),
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(HardEdgeFans, AnEdgeFromAVertexToItselfJoinsNothing) {
  // two faces with an edge 0-0 each: their corners at vertex 0 join within
  // each face (across its edges to 1, or to 2), never between the faces
  const std::vector<std::uint32_t> faces = {0, 0, 1, 0, 0, 2};
  EXPECT_EQ(hard_edge_fans(faces, std::vector<std::uint8_t>(6, 0)), (std::vector<std::uint32_t>{0, 0, 2, 3, 3, 5}));
}
