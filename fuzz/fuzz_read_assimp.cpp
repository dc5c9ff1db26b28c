// Fuzzes qzm's side of the Assimp reader, on models read from memory: the
// plain model it fills (corners joined, node transforms applied, mirrored
// faces turned, points and lines dropped), then the steps after it. Byte 0
// picks the format in bits 0-1 (OBJ, glTF, glb, glTF: JSON holds the node
// tree, so it gets two), a split at the crease angle byte 1 * 180 / 255
// degrees in bit 2 and centering in bit 3; byte 1 also picks the scale from
// FUZZ_SCALES. The rest is the model.
#include <algorithm>
#include <iterator>
#include <vector>

#include "convert/convert.h"
#include "fuzz_common.h"
#include "geometry/hard_edges.h"
#include "mesh/plain_model.h"
#include "readers/read_assimp.h"

namespace {

const char* const EXTENSIONS[] = {"obj", "gltf", "glb", "gltf"};

// Every object holds faces whose corners name its vertices, uses each vertex
// it keeps, and has a pair per vertex or none.
void check_plain(const PlainModel& model) {
  bool any_pairs = false;
  for (const PlainObject& object : model.objects) {
    const std::size_t vertices = object.positions.size();
    FUZZ_CHECK(vertices > 0);
    FUZZ_CHECK(!object.corners.empty() && object.corners.size() % 3 == 0);
    FUZZ_CHECK(object.texcoords.empty() || object.texcoords.size() == vertices);
    FUZZ_CHECK(object.smoothing.empty());
    FUZZ_CHECK(object.named || object.name.empty());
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const char* extension = EXTENSIONS[data[0] & 3];
  const bool split = (data[0] & 4) != 0;
  const bool center = (data[0] & 8) != 0;
  const double crease = data[1] * 180.0 / 255.0;
  const std::int32_t scale = FUZZ_SCALES[data[1] % std::size(FUZZ_SCALES)];

  AssimpReadInfo info;
  PlainModel model;
  const ReadStatus status = read_assimp_plain_memory(data + 2, size - 2, extension, &info, &model);
  FUZZ_CHECK(status == READ_OK || status == READ_ERR_READ || status == READ_ERR_MEMORY);
  FUZZ_CHECK(info.dropped_points >= 0 && info.dropped_lines >= 0);
  if (status != READ_OK) {
    FUZZ_CHECK(!info.error.empty());
    FUZZ_CHECK(model.objects.empty());
    return 0;
  }
  FUZZ_CHECK(model.has_texture_coords == info.has_texture_coords);
  check_plain(model);

  const std::size_t faces = plain_face_count(model);
  if (split) {
    const std::size_t before = plain_vertex_count(model);
    split_by_crease_angle(&model, crease);
    check_plain(model);
    FUZZ_CHECK(plain_face_count(model) == faces);
    FUZZ_CHECK(plain_vertex_count(model) >= before);
  }
  const std::size_t vertices = plain_vertex_count(model);
  std::size_t pairs = 0;
  for (const PlainObject& object : model.objects) pairs += object.texcoords.size();
  // what the store cannot hold is refused before it gets there
  if (vertices >= MODEL_COUNT_LIMIT || faces >= MODEL_COUNT_LIMIT) return 0;

  FUZZ_CHECK(plain_to_store(model) == MESH_OK);
  FUZZ_CHECK(convert_check_loaded() == CONVERT_OK);
  const StoreTotals totals = fuzz_check_store(false);
  FUZZ_CHECK(totals.vertices == static_cast<std::int64_t>(vertices));
  FUZZ_CHECK(totals.faces == static_cast<std::int64_t>(faces));
  FUZZ_CHECK(totals.texcoords == static_cast<std::int64_t>(pairs));
  const ConvertStatus normals = convert_normals(0);
  FUZZ_CHECK(normals == CONVERT_OK || normals == CONVERT_WARN_NORMALS);
  FUZZ_CHECK(convert_center(center) == CONVERT_OK);
  std::vector<unsigned char> bytes;
  const ConvertStatus saved = convert_save_bytes(&bytes, scale, model.has_texture_coords);
  FUZZ_CHECK(saved == CONVERT_OK || saved == CONVERT_WARN_CLIPPED);
  fuzz_check_qzm_bytes(bytes, model.has_texture_coords);
  mesh_reset();
  return 0;
}
