// Reader of a model a program holds in arrays (the library's qzm_mesh), into
// one object of a plain model:
// - A 'y'-up mesh turns to Z up as (x, y, z) -> (x, -z, y), and positions
//   are multiplied by meters_per_unit: the change of axes and units of
//   every source (source_axes.h), in double and rounded once to single. A
//   Z-up mesh in meters is taken as it is. forward turns it about Z so
//   that its front faces -Y, in the same change.
// - There is one vertex per distinct (vertex index, texture pair bits,
//   hard-edge fan), numbered in the order the corners first name them
//   (vertex_join.h); vertices no face names are left out.
// - Texture pairs are per corner, v up from the bottom as in 3D Studio.
// - Hard edges part the faces around a vertex into fans joined across the
//   edges neither face flags (hard_edge_fans); each fan gets its own copy.
// - Smoothing masks go with the faces, for the smoothing-group split.
#pragma once

#include "mesh/array_mesh.h"
#include "mesh/plain_model.h"
#include "readers/read_status.h"
#include "readers/source_axes.h"  // Forward

// Fills model with the mesh as one object.
// READ_OK; READ_ERR_READ when a triangle names a vertex at or past
// vertex_count (nothing is read); READ_ERR_MEMORY when memory runs out.
ReadStatus read_arrays(const ArrayMesh& mesh, PlainModel* model, Forward forward = Forward::neg_y);
