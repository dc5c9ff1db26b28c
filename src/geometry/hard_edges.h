// Hard edges: a vertex whose faces fall into several sets that must not be
// shaded together is split, one copy per set (same position, same texture
// pair), so the vertex-normal rule averages each set alone.
#pragma once

#include "mesh/plain_model.h"

// Sets by smoothing group: faces are joined when their masks share a bit,
// and transitively; a face with mask 0 stays alone (flat). Objects without
// masks are left as they are.
void split_by_smoothing_groups(PlainModel* model);

// Sets by angle: faces are joined when the angle between their face normals
// is at most degrees, and transitively; a face whose normal cannot be
// computed stays alone. 180 joins every face, 0 only faces of one normal.
void split_by_crease_angle(PlainModel* model, double degrees);
