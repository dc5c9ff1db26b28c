// Texture coordinates of formats that repeat their textures: each face's
// pairs are moved by whole tiles into 0..1, where the QZM file's bytes can
// hold them, so a repeating texture looks the same.
#pragma once

#include <cstddef>

struct PlainModel;

struct TileReport {
  std::size_t faces_moved = 0;     // faces whose pairs moved by whole tiles
  std::size_t faces_clamped = 0;   // faces spanning more than one tile, clamped to 0..1
  std::size_t vertices_added = 0;  // copies for vertices whose faces lie in different tiles
};

// Per face: the pairs move by the whole tiles below their smallest u and v;
// a face that then still reaches past 1 spans more than one tile and is
// clamped to 0..1. A vertex whose faces want different pairs is copied, the
// first face keeping the vertex. Objects without pairs are left alone.
TileReport tile_texture_coordinates(PlainModel* model);
