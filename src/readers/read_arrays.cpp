// A program's arrays into a plain model; the rules are in read_arrays.h.
#include "readers/read_arrays.h"

#include <algorithm>  // std::min
#include <bit>
#include <cstddef>
#include <exception>
#include <span>
#include <vector>

#include "geometry/hard_edges.h"
#include "mesh/vertex_join.h"
#include "readers/source_axes.h"

namespace {

// Builds the one object after read_arrays has checked every index. It replaces *model first, so a
// failure part way leaves a partial object there.
void read_into(const ArrayMesh& mesh, Forward forward, PlainModel* model) {
  const std::size_t corners = 3 * static_cast<std::size_t>(mesh.face_count);
  const Affine change = change_of_axes(mesh.up == 'y' ? Y_UP : Z_UP, mesh.meters_per_unit, forward);
  // One fan number per corner. Without hard edges the vector stays empty and every key's fan slot
  // stays 0.
  const std::vector<std::uint32_t> fans =
      mesh.hard_edges != nullptr
          ? hard_edge_fans(std::span(mesh.triangles, corners), std::span(mesh.hard_edges, corners))
          : std::vector<std::uint32_t>{};
  *model = PlainModel{};
  PlainObject& object = model->objects.emplace_back();
  model->has_texture_coords = mesh.texcoords != nullptr ? 1 : 0;
  // (vertex index, u bits, v bits, fan)
  VertexJoin<4> vertices;
  // This is only a reservation: texture pairs or fans can still split a vertex index into more
  // vertices.
  vertices.reserve(std::min<std::size_t>(mesh.vertex_count, corners));
  object.corners.reserve(corners);
  for (std::size_t c = 0; c < corners; ++c) {
    const std::uint32_t p = mesh.triangles[c];
    VertexJoin<4>::Key key{p, 0, 0, 0};
    if (mesh.texcoords != nullptr) {
      key[1] = value_bits(mesh.texcoords[2 * c]);
      key[2] = value_bits(mesh.texcoords[2 * c + 1]);
    }
    if (!fans.empty()) key[3] = fans[c];
    const auto corner = vertices.join(key);
    object.corners.push_back(corner.vertex);
    // Only a corner that opens a new vertex adds a position and a texture pair, so both lists stay
    // in step with the vertex numbers. For example, two corners naming vertex 5 with equal keys
    // share vertex 0, and the second adds nothing.
    if (!corner.added) continue;
    const float* at = mesh.positions + 3 * static_cast<std::size_t>(p);
    object.positions.push_back(placed(change, Vector3{at[0], at[1], at[2]}));
    if (mesh.texcoords != nullptr) {
      // The pair is rebuilt from the very bits the join compared.
      object.texcoords.push_back(TexCoord{std::bit_cast<float>(key[1]), std::bit_cast<float>(key[2])});
    }
  }
  // One mask per face, copied in face order.
  if (mesh.smoothing != nullptr) object.smoothing.assign(mesh.smoothing, mesh.smoothing + mesh.face_count);
}

}  // namespace

ReadStatus read_arrays(const ArrayMesh& mesh, PlainModel* model, Forward forward) {
  const std::size_t corners = 3 * static_cast<std::size_t>(mesh.face_count);
  // Every index is checked before *model is touched, so a bad index leaves it as it was.
  for (std::size_t c = 0; c < corners; ++c) {
    if (mesh.triangles[c] >= mesh.vertex_count) return READ_ERR_READ;
  }
  try {
    read_into(mesh, forward, model);
  } catch (const std::exception&) {  // the containers' want of room
    return READ_ERR_MEMORY;
  }
  return READ_OK;
}
