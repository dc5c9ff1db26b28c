// Shared by the harnesses of readers that make a plain model (Assimp, OBJ):
// the rest of the conversion on the model, checked against it.
#pragma once

#include <algorithm>
#include <cmath>  // std::isfinite
#include <cstdint>
#include <vector>

#include "convert/convert.h"
#include "fuzz_common.h"
#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"

// Every object holds faces whose corners name its vertices, uses each vertex
// it keeps, has a pair per vertex or none, and a mask per face when masks
// were asked (none otherwise); always_named: every object has a name.
inline void fuzz_check_plain(const PlainModel& model, bool masks, bool always_named) {
  bool any_pairs = false;
  for (const PlainObject& object : model.objects) {
    const std::size_t vertices = object.positions.size();
    FUZZ_CHECK(vertices > 0);
    FUZZ_CHECK(!object.corners.empty() && object.corners.size() % 3 == 0);
    FUZZ_CHECK(object.texcoords.empty() || object.texcoords.size() == vertices);
    FUZZ_CHECK(object.smoothing.size() == (masks ? object.corners.size() / 3 : 0));
    FUZZ_CHECK(object.named || (!always_named && object.name.empty()));
    std::vector<bool> used(vertices, false);
    for (const std::uint32_t corner : object.corners) {
      FUZZ_CHECK(corner < vertices);
      used[corner] = true;
    }
    FUZZ_CHECK(std::find(used.begin(), used.end(), false) == used.end());
    any_pairs = any_pairs || !object.texcoords.empty();
  }
  FUZZ_CHECK(model.has_texture_coords == (any_pairs ? 1 : 0));
}

// Positions that are not finite numbers are refused with their count; any
// other model within the limits converts, and the store and the bytes are
// checked. exact: the store holds the model's vertices and pairs one for
// one; else moving a face's pairs by whole tiles may give corners copies.
inline void fuzz_convert_model(const PlainModel& model, bool center, std::int32_t scale, bool exact) {
  const std::size_t faces = plain_face_count(model);
  const std::size_t vertices = plain_vertex_count(model);
  std::size_t pairs = 0;
  for (const PlainObject& object : model.objects) pairs += object.texcoords.size();
  // what the store cannot hold is refused before it gets there
  if (vertices >= MODEL_COUNT_LIMIT || faces >= MODEL_COUNT_LIMIT) return;
  ConvertRequest request;
  request.model = &model;
  request.options.center = center;
  request.options.scale = scale;
  MeshStore store;
  std::vector<unsigned char> bytes;
  ConvertSink sink;
  sink.bytes = &bytes;
  sink.store = &store;
  ConvertResult result;
  std::uint64_t non_finite = 0;
  for (const PlainObject& object : model.objects) {
    for (const Vector3& p : object.positions) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ++non_finite;
    }
  }
  if (non_finite > 0) {
    FUZZ_CHECK(convert_run(request, sink, &result) == CONVERT_ERR_NOT_FINITE);
    FUZZ_CHECK(result.non_finite_positions == non_finite);
    return;
  }
  FUZZ_CHECK(convert_run(request, sink, &result) == CONVERT_OK);
  const StoreTotals totals = fuzz_check_store(store, false);
  FUZZ_CHECK(totals.faces == static_cast<std::int64_t>(faces));
  if (exact) {
    FUZZ_CHECK(totals.vertices == static_cast<std::int64_t>(vertices));
    FUZZ_CHECK(totals.texcoords == static_cast<std::int64_t>(pairs));
    FUZZ_CHECK(result.has_texture_coords == model.has_texture_coords);
  } else {
    FUZZ_CHECK(totals.vertices == static_cast<std::int64_t>(result.vertices));
    FUZZ_CHECK(totals.vertices >= static_cast<std::int64_t>(vertices));
    FUZZ_CHECK((pairs == 0) == (totals.texcoords == 0) && totals.texcoords <= totals.vertices);
  }
  fuzz_check_qzm_bytes(bytes, store, model.has_texture_coords);
}
