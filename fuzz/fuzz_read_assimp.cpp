// Fuzzes qzm's side of the Assimp reader, on models read from memory: the
// plain model it fills (corners joined, node transforms applied, mirrored
// faces turned, points and lines dropped), then the steps after it. Byte 0
// picks the format in bits 0-1 (OBJ, glTF, glb, glTF: JSON holds the node
// tree, so it gets two), a split at the crease angle byte 1 * 180 / 255
// degrees in bit 2 and centering in bit 3; byte 1 also picks the scale from
// FUZZ_SCALES. The rest is the model.
#include <algorithm>
#include <cmath>  // std::isfinite
#include <iterator>
#include <vector>

#include "convert/convert.h"
#include "fuzz_common.h"
#include "fuzz_convert_model.h"
#include "geometry/hard_edges.h"
#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "readers/read_assimp.h"

namespace {

const char* const EXTENSIONS[] = {"obj", "gltf", "glb", "gltf"};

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
  fuzz_check_plain(model, false, false);

  const std::size_t faces = plain_face_count(model);
  if (split) {
    const std::size_t before = plain_vertex_count(model);
    split_by_crease_angle(&model, crease);
    fuzz_check_plain(model, false, false);
    FUZZ_CHECK(plain_face_count(model) == faces);
    FUZZ_CHECK(plain_vertex_count(model) >= before);
  }
  // the rest of the conversion, on the model in memory
  fuzz_convert_model(model, center, scale, true);
  return 0;
}
