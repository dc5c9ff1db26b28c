// The conversion steps, each mapping its module's result to one status.
#include "convert/convert.h"

#include <new>  // std::bad_alloc

#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "readers/read_3ds.h"
#include "readers/read_asc.h"
#include "writer/qzm_writer.h"

ConvertStatus convert_status_of_read(ReadStatus status) {
  switch (status) {
    case READ_OK:
      return CONVERT_OK;
    case READ_ERR_OPEN:
      return CONVERT_ERR_OPEN;
    case READ_ERR_MEMORY:
      return CONVERT_ERR_MEMORY;
    case READ_ERR_READ:
      break;
  }
  return CONVERT_ERR_READ;
}

static ConvertStatus from_save_status(SaveStatus status) {
  switch (status) {
    case SAVE_OK:
      return CONVERT_OK;
    case SAVE_CLIPPED:
      return CONVERT_WARN_CLIPPED;
    case SAVE_ERR_OPEN:
    case SAVE_ERR_WRITE:
      break;
  }
  return CONVERT_ERR_SAVE;
}

ConvertStatus convert_scale_factor(std::int32_t number, std::int32_t* scale) {
  const float single = static_cast<float>(number);
  if (single == 0.0f) return CONVERT_ERR_SCALE_INVALID;
  if (single > static_cast<float>(MAX_SCALE_FACTOR)) return CONVERT_ERR_SCALE_TOO_LARGE;
  *scale = to_int_trunc(single);
  return CONVERT_OK;
}

ConvertStatus convert_load(const char* path, InputFormat format, int* has_texture_coords, PathRule rule) {
  mesh_reset();
  *has_texture_coords = 0;
  ReadStatus status = READ_ERR_OPEN;
  if (format == FORMAT_3DS) {
    Read3dsOptions options;
    options.path_rule = rule;
    status = read_3ds_file_with(path, has_texture_coords, &options);
  }
  if (format == FORMAT_ASC) status = read_asc_file(path, has_texture_coords, rule);
  if (status != READ_OK) return convert_status_of_read(status);
  return convert_check_loaded();
}

ConvertStatus convert_check_loaded() {
  if (!check_model_limits()) return CONVERT_ERR_TOO_LARGE;
  // a corner past its object's vertices would index another object's vertex
  if (!mesh_faces_in_range()) return CONVERT_ERR_MISSING_VERTEX;
  return CONVERT_OK;
}

ConvertStatus convert_normals(int print_progress) {
  return compute_all_normals(print_progress) ? CONVERT_WARN_NORMALS : CONVERT_OK;
}

ConvertStatus convert_center(int center) {
  center_model(center);
  return CONVERT_OK;
}

ConvertStatus convert_save(const char* path, std::int32_t scale, int has_texture_coords) {
  return from_save_status(write_model_file(path, scale, NORMAL_SCALE, has_texture_coords));
}

ConvertStatus convert_save_bytes(std::vector<unsigned char>* bytes, std::int32_t scale,
                                 int has_texture_coords) {
  try {
    return from_save_status(write_model_bytes(bytes, scale, NORMAL_SCALE, has_texture_coords));
  } catch (const std::bad_alloc&) {
    return CONVERT_ERR_MEMORY;
  }
}
