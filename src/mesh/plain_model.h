// A model outside the store, with 32-bit corners: for readers and steps that
// need more than the store's 16-bit corners (importing other formats,
// splitting vertices at hard edges, simplifying an oversized model).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"

struct PlainObject {
  bool named = false;
  std::string name;
  std::vector<Vector3> positions;
  std::vector<TexCoord> texcoords;       // per vertex; may be fewer than the vertices
  std::vector<std::uint32_t> corners;    // a, b, c per face
  std::vector<std::uint32_t> smoothing;  // a smoothing-group mask per face, or empty
};

struct PlainModel {
  std::vector<PlainObject> objects;  // in the store's order: the first is written first
  int has_texture_coords = 0;
};

std::size_t plain_vertex_count(const PlainModel& model);
std::size_t plain_face_count(const PlainModel& model);

// Copies the whole store, objects in list order.
void plain_from_store(const MeshStore& store, PlainModel* model);

// Empties the store and fills it with model, so that its object list lists the
// objects in model order. Corners keep their low 16 bits, as the store's
// appends do. Returns MESH_OK or MESH_ERR_MEMORY.
int plain_to_store(const PlainModel& model, MeshStore* store);
// The same without emptying the store first: model's objects go before those
// already there.
int plain_append_to_store(const PlainModel& model, MeshStore* store);
