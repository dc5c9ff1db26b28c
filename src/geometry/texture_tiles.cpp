// Moving texture pairs by whole tiles, face by face.
#include "geometry/texture_tiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/plain_model.h"
#include "mesh/value_bits.h"

namespace {

float clamp_unit(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

std::uint64_t pair_key(std::uint32_t vertex, const TexCoord& pair) {
  const std::uint32_t u = value_bits(pair.u);
  const std::uint32_t v = value_bits(pair.v);
  // vertex and both pairs' bits, folded: collisions only cost a lookup
  return (static_cast<std::uint64_t>(vertex) << 32) ^ (static_cast<std::uint64_t>(u) * 0x9E3779B1u) ^ v;
}

struct Copy {
  std::uint32_t vertex;
  TexCoord pair;
  std::uint32_t index;
};

// The bits of values from +0 to 1 are in the same order as the values, and
// every other value's are above those of 1: -0 and the negatives by their
// sign, NaN by its exponent.
constexpr std::uint32_t ONE_BITS = 0x3F800000u;

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Whether a face's values lie in the tile at zero as they are: from +0 (not
// -0, which the tiling turns to +0) to 1, and not all of them 1 (those move a
// whole tile down).
bool in_first_tile(float a, float b, float c) {
  const std::uint32_t ba = bits(a), bb = bits(b), bc = bits(c);
  return std::max({ba, bb, bc}) <= ONE_BITS && std::min({ba, bb, bc}) < ONE_BITS;
}

// Whether tiling would leave every pair as it is: then it neither moves nor
// clamps a face, nor copies a vertex, and can be skipped. Every pair below 1
// tells it at once; a pair on 1 needs its faces.
bool already_tiled(const PlainObject& object) {
  const std::vector<TexCoord>& pairs = object.texcoords;
  const bool all_below_one = std::all_of(
      pairs.begin(), pairs.end(), [](const TexCoord& pair) { return std::max(bits(pair.u), bits(pair.v)) < ONE_BITS; });
  // a corner past the pairs reads as (0, 0), in the first tile too
  if (all_below_one) return true;
  for (std::size_t f = 0; f + 2 < object.corners.size(); f += 3) {
    const std::uint32_t a = object.corners[f], b = object.corners[f + 1], c = object.corners[f + 2];
    if (a >= pairs.size() || b >= pairs.size() || c >= pairs.size()) return false;
    if (!in_first_tile(pairs[a].u, pairs[b].u, pairs[c].u) || !in_first_tile(pairs[a].v, pairs[b].v, pairs[c].v)) {
      return false;
    }
  }
  return true;
}

void tile_object(PlainObject* object, TileReport* report) {
  if (object->texcoords.empty()) return;
  // a short pair list reads as (0, 0), as the writer would write it, so a
  // copied vertex's pair lands at its own index
  if (object->texcoords.size() < object->positions.size()) object->texcoords.resize(object->positions.size());
  if (already_tiled(*object)) return;
  const std::size_t pairs = object->texcoords.size();
  const std::vector<TexCoord> original = object->texcoords;  // as the faces gave them
  std::vector<bool> assigned(object->positions.size(), false);
  std::unordered_multimap<std::uint64_t, Copy> copies;
  for (std::size_t f = 0; f + 2 < object->corners.size(); f += 3) {
    TexCoord face[3];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t corner = object->corners[f + k];
      face[k] = corner < pairs ? original[corner] : TexCoord{0.0f, 0.0f};
    }
    const float min_u = std::fmin(face[0].u, std::fmin(face[1].u, face[2].u));
    const float min_v = std::fmin(face[0].v, std::fmin(face[1].v, face[2].v));
    const float max_u = std::fmax(face[0].u, std::fmax(face[1].u, face[2].u));
    const float max_v = std::fmax(face[0].v, std::fmax(face[1].v, face[2].v));
    // a pair that is not a number stays as it is
    const bool finite = std::isfinite(min_u) && std::isfinite(min_v) && std::isfinite(max_u) && std::isfinite(max_v);
    const float tile_u = finite ? std::floor(min_u) : 0.0f;
    const float tile_v = finite ? std::floor(min_v) : 0.0f;
    const bool clamp = finite && (max_u - tile_u > 1.0f || max_v - tile_v > 1.0f);
    if (clamp) {
      ++report->faces_clamped;
    } else if (tile_u != 0.0f || tile_v != 0.0f) {
      ++report->faces_moved;
    }
    for (int k = 0; k < 3; ++k) {
      std::uint32_t& corner = object->corners[f + k];
      if (corner >= pairs) continue;
      // the tile is -0 or +0 as fmin happens to give it, so a -0 pair moves
      // to either zero; a moved pair holds +0 alone, so that the byte
      // compares below see values (and a NaN its own bits)
      TexCoord moved{without_negative_zero(face[k].u - tile_u), without_negative_zero(face[k].v - tile_v)};
      if (clamp) moved = TexCoord{clamp_unit(moved.u), clamp_unit(moved.v)};
      if (!assigned[corner]) {
        // the first face to use a vertex decides its pair
        object->texcoords[corner] = moved;
        assigned[corner] = true;
        continue;
      }
      if (std::memcmp(&object->texcoords[corner], &moved, sizeof moved) == 0) continue;
      const std::uint64_t key = pair_key(corner, moved);
      std::uint32_t index = UINT32_MAX;
      for (auto [at, end] = copies.equal_range(key); at != end; ++at) {
        if (at->second.vertex == corner && std::memcmp(&at->second.pair, &moved, sizeof moved) == 0) {
          index = at->second.index;
          break;
        }
      }
      if (index == UINT32_MAX) {
        index = static_cast<std::uint32_t>(object->positions.size());
        object->positions.push_back(object->positions[corner]);
        object->texcoords.push_back(moved);
        assigned.push_back(true);
        copies.emplace(key, Copy{corner, moved, index});
        ++report->vertices_added;
      }
      corner = index;
    }
  }
}

}  // namespace

TileReport tile_texture_coordinates(PlainModel* model) {
  TileReport report;
  for (PlainObject& object : model->objects) tile_object(&object, &report);
  return report;
}
