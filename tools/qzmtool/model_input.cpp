// qzmtool: input files through the converter's own loading step.
#include "model_input.h"

#include <bit>      // std::popcount
#include <cstdio>   // std::FILE, std::fread
#include <cstring>  // std::strlen, std::strstr

#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "platform/file_names.h"
#include "readers/read_3ds.h"
#include "writer/qzm_writer.h"

static char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

static bool has_extension(const char* path, const char* extension) {
  const std::size_t length = std::strlen(path);
  const std::size_t wanted = std::strlen(extension);
  if (length < wanted) return false;
  for (std::size_t i = 0; i < wanted; ++i) {
    if (ascii_upper(path[length - wanted + i]) != extension[i]) return false;
  }
  return true;
}

ToolFileKind tool_file_kind(const char* path) {
  if (has_extension(path, ".QZM")) return KIND_QZM;
  if (has_extension(path, ".3DS")) return KIND_3DS;
  if (has_extension(path, ".ASC")) return KIND_ASC;
  std::FILE* stream = platform_open_read(path, "rb");
  if (stream == nullptr) return KIND_UNKNOWN;
  unsigned char head[3] = {0, 0, 0};
  const std::size_t got = std::fread(head, 1, sizeof head, stream);
  std::fclose(stream);
  if (got == 3 && head[0] == 'Q' && head[1] == 'Z' && head[2] == 'M') return KIND_QZM;
  if (got >= 2 && head[0] == 0x4D && head[1] == 0x4D) return KIND_3DS;
  return KIND_UNKNOWN;
}

const char* tool_kind_name(ToolFileKind kind) {
  switch (kind) {
    case KIND_QZM:
      return "QZM";
    case KIND_3DS:
      return "3DS";
    case KIND_ASC:
      return "ASC";
    case KIND_UNKNOWN:
      break;
  }
  return "unknown";
}

static InputObject describe_object(const MeshObject* object) {
  InputObject out{};
  out.named = object->name != nullptr;
  if (out.named) out.name = object->name;
  out.vertex_count = object->vertex_count;
  out.face_count = object->face_count;
  out.texcoord_count = mesh_texcoord_count(object->texcoord_blocks);
  bool first = true;
  for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
    for (int slot = 0; slot < block->used; ++slot) {
      const float p[3] = {block->positions[slot].x, block->positions[slot].y, block->positions[slot].z};
      for (int k = 0; k < 3; ++k) {
        if (first || p[k] < out.min[k]) out.min[k] = p[k];
        if (first || p[k] > out.max[k]) out.max[k] = p[k];
      }
      first = false;
    }
  }
  return out;
}

bool input_model_loaded(ConvertStatus status) {
  return status == CONVERT_OK || status == CONVERT_ERR_TOO_LARGE || status == CONVERT_ERR_MISSING_VERTEX;
}

// The 3DS reader keeping the smoothing groups, taking a malformed group chunk
// as none: otherwise the model is read as qzm reads it.
static ConvertStatus load_3ds_with_groups(const char* path, InputModel* model) {
  mesh_reset();
  Read3dsOptions options;
  options.keep_smoothing = true;
  options.tolerate_bad_groups = true;
  const ReadStatus status = read_3ds_file_with(path, &model->has_texture_coords, &options);
  if (status != READ_OK) return convert_status_of_read(status);
  model->smoothing_chunks = options.smoothing_chunks;
  model->bad_smoothing_chunks = options.bad_smoothing_chunks;
  std::uint32_t bits = 0;
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    for (std::int32_t i = 0; i < object->smoothing_count; ++i) {
      bits |= object->smoothing[i];
      if (object->smoothing[i] == 0) ++model->faces_without_group;
    }
  }
  if (model->smoothing_chunks > model->bad_smoothing_chunks) model->smoothing_groups = std::popcount(bits);
  if (model->smoothing_chunks == model->bad_smoothing_chunks) model->faces_without_group = 0;
  return convert_check_loaded();
}

ConvertStatus load_input_model(const char* path, ToolFileKind kind, InputModel* model) {
  *model = InputModel{};
  const ConvertStatus status = kind == KIND_3DS ? load_3ds_with_groups(path, model)
                                                : convert_load(path, FORMAT_ASC, &model->has_texture_coords);
  if (!input_model_loaded(status)) return status;
  // the store lists the newest object first
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    model->objects.insert(model->objects.begin(), describe_object(object));
  }
  return status;
}

static std::vector<float> store_coordinates() {
  std::vector<float> coordinates;
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        coordinates.push_back(block->positions[slot].x);
        coordinates.push_back(block->positions[slot].y);
        coordinates.push_back(block->positions[slot].z);
      }
    }
  }
  return coordinates;
}

static bool clips_at(const std::vector<float>& coordinates, std::int32_t scale) {
  int clipped = 0;
  for (float c : coordinates) {
    position_value(c, scale, &clipped);
    if (clipped) return true;
  }
  return false;
}

// For a positive scale, whether a coordinate clips only grows with the scale
// (the product moves away from zero, and rounding to single precision keeps
// the order), so the largest clean scale can be found by halving.
static std::int32_t largest_clean_scale(const std::vector<float>& coordinates) {
  if (clips_at(coordinates, 1)) return 0;
  std::int32_t clean = 1;
  std::int32_t clipping = MAX_SCALE_FACTOR + 1;  // the first scale qzm refuses
  while (clipping - clean > 1) {
    const std::int32_t middle = clean + (clipping - clean) / 2;
    if (clips_at(coordinates, middle)) {
      clipping = middle;
    } else {
      clean = middle;
    }
  }
  return clean;
}

void store_scale_limits(std::int32_t* plain, std::int32_t* centered) {
  *plain = largest_clean_scale(store_coordinates());
  center_model(1);
  *centered = largest_clean_scale(store_coordinates());
}
