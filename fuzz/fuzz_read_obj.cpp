// Fuzzes OBJ's own reader (tinyobjloader, compiled into the harness so that
// its parser is instrumented too) on models from memory: the plain model it
// fills (objects split by material, corners joined, polygons cut, smoothing
// groups as masks), then the steps after it. Byte 0 picks smoothing groups
// in bit 0, the up axis in bits 1-2 (automatic, y, z), forward in bits 3-4
// and centering in bit 5; byte 1 picks the scale from FUZZ_SCALES. The rest
// is the file.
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
#include "readers/read_obj.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool masks = (data[0] & 1) != 0;
  const AssimpUp ups[] = {AssimpUp::automatic, AssimpUp::y, AssimpUp::z, AssimpUp::automatic};
  const bool center = (data[0] & 32) != 0;
  const std::int32_t scale = FUZZ_SCALES[data[1] % std::size(FUZZ_SCALES)];

  AssimpReadInfo info;
  info.smoothing_groups = masks;
  info.up = ups[(data[0] >> 1) & 3];
  info.forward = static_cast<Forward>((data[0] >> 3) & 3);
  PlainModel model;
  const ReadStatus status = read_obj_plain_memory(data + 2, size - 2, "obj", &info, &model);
  FUZZ_CHECK(status == READ_OK || status == READ_ERR_READ || status == READ_ERR_MEMORY);
  FUZZ_CHECK(info.dropped_points >= 0 && info.dropped_lines >= 0 && info.smoothing_faces >= 0);
  if (status != READ_OK) {
    FUZZ_CHECK(!info.error.empty());
    FUZZ_CHECK(model.objects.empty());
    return 0;
  }
  FUZZ_CHECK(model.has_texture_coords == info.has_texture_coords);
  fuzz_check_plain(model, masks, true);

  const std::size_t faces = plain_face_count(model);
  if (masks) {
    const std::size_t before = plain_vertex_count(model);
    split_by_smoothing_groups(&model);
    FUZZ_CHECK(plain_face_count(model) == faces);
    FUZZ_CHECK(plain_vertex_count(model) >= before);
  }
  // the rest of the conversion, on the model in memory
  for (PlainObject& object : model.objects) object.smoothing.clear();
  fuzz_convert_model(model, center, scale, false);
  return 0;
}
