// Hard edges: a vertex whose faces fall into several sets that must not be
// shaded together is split, one copy per set (same position, same texture
// pair), so the vertex-normal rule averages each set alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mesh/plain_model.h"

// Sets by smoothing group: faces are joined when their masks share a bit,
// and transitively; a face with mask 0 stays alone (flat). Objects without
// masks are left as they are.
void split_by_smoothing_groups(PlainModel* model);

// Sets by angle: faces are joined when the angle between their face normals
// is at most degrees, and transitively; a face whose normal cannot be
// computed stays alone. 180 joins every face, 0 only faces of one normal.
void split_by_crease_angle(PlainModel* model, double degrees);

// Sets by flagged edges, for triangles that name their vertices by index
// (a, b, c per face; corner 3 * f + k is corner k of face f): around each
// vertex, faces that meet across an edge flagged by neither are joined, and
// transitively. hard[3 * f + k] flags the edge from corner k to corner
// k + 1 (mod 3) of face f. Each corner's set is known by its lowest corner.
std::vector<std::uint32_t> hard_edge_fans(std::span<const std::uint32_t> triangles, std::span<const std::uint8_t> hard);
