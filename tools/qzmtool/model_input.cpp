// qzmtool: input files through the converter's own loading step.
#include "model_input.h"

#include <bit>      // std::popcount
#include <cstdio>   // std::FILE, std::fread
#include <cstring>  // std::strlen, std::strstr

#include "mesh/mesh_store.h"
#include "platform/file_names.h"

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

ConvertRequest input_request(const char* path, ToolFileKind kind) {
  ConvertRequest request;
  request.path = path;
  request.format = kind == KIND_ASC ? FORMAT_ASC : FORMAT_3DS;
  request.dos_names = true;  // .3DS and .ASC inputs are found as qzm finds them
  return request;
}

ConvertStatus load_input_model(const char* path, ToolFileKind kind, MeshStore* store, InputModel* model) {
  *model = InputModel{};
  ConvertRequest request = input_request(path, kind);
  // the groups are described, and a malformed group chunk is counted rather than refused
  request.options.smoothing_groups = kind == KIND_3DS;
  ConvertResult result;
  const ConvertStatus status = convert_read(request, store, &result);
  if (!input_model_loaded(status)) return status;
  model->has_texture_coords = result.has_texture_coords;
  if (kind == KIND_3DS) {
    model->smoothing_chunks = result.smoothing_chunks;
    model->bad_smoothing_chunks = result.bad_smoothing_chunks;
    std::uint32_t bits = 0;
    for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
      for (std::int32_t i = 0; i < object->smoothing_count; ++i) {
        bits |= object->smoothing[i];
        if (object->smoothing[i] == 0) ++model->faces_without_group;
      }
    }
    if (model->smoothing_chunks > model->bad_smoothing_chunks) model->smoothing_groups = std::popcount(bits);
    if (model->smoothing_chunks == model->bad_smoothing_chunks) model->faces_without_group = 0;
  }
  // the store lists the newest object first
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    model->objects.insert(model->objects.begin(), describe_object(object));
  }
  return status;
}
