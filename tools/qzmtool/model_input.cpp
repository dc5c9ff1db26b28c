// qzmtool: input files through the converter's own readers, plus the object
// names the readers pass over.
#include "model_input.h"

#include <cstdio>   // std::FILE, std::fread
#include <cstring>  // std::strlen, std::strstr

#include "app/command_line.h"
#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "platform/file_names.h"
#include "platform/text_file.h"
#include "readers/read_3ds.h"
#include "readers/read_asc.h"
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

static bool read_whole_file(const char* path, std::vector<unsigned char>* bytes) {
  std::FILE* stream = platform_open_read(path, "rb");
  if (stream == nullptr) return false;
  unsigned char buffer[1 << 14];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    bytes->insert(bytes->end(), buffer, buffer + got);
  }
  std::fclose(stream);
  return true;
}

// The 3DS reader walks the chunks flat and keeps no names: this walks them
// the same way and gives each triangle-mesh chunk the last name met before it.
static std::vector<std::string> names_3ds(const char* path) {
  std::vector<std::string> names;
  std::vector<unsigned char> bytes;
  if (!read_whole_file(path, &bytes)) return names;
  std::string name;
  std::uint64_t pos = 0;
  while (pos + 6 <= bytes.size()) {
    const std::uint16_t id = static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[pos + 2]) |
                                 static_cast<std::uint32_t>(bytes[pos + 3]) << 8 |
                                 static_cast<std::uint32_t>(bytes[pos + 4]) << 16 |
                                 static_cast<std::uint32_t>(bytes[pos + 5]) << 24;
    if (length < 6) break;
    if (id == CHUNK_MAIN || id == CHUNK_EDITOR) {
      pos += 6;
    } else if (id == CHUNK_TRIANGLE_MESH) {
      names.push_back(name);
      pos += 6;
    } else if (id == CHUNK_NAMED_OBJECT) {
      name.clear();
      for (pos += 6; pos < bytes.size() && bytes[pos] != 0; ++pos) name += static_cast<char>(bytes[pos]);
      ++pos;
    } else {
      pos += length;
    }
  }
  return names;
}

// The text after "Named object:" without blanks, line end and quotes.
static std::string asc_object_name(const char* label_end) {
  std::string name(label_end);
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ' || name.back() == '\t')) name.pop_back();
  std::size_t start = 0;
  while (start < name.size() && (name[start] == ' ' || name[start] == '\t')) ++start;
  name = name.substr(start);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

// Each "Tri-mesh" header line takes the last "Named object:" line before it.
static std::vector<std::string> names_asc(const char* path) {
  static const char* const NAME_LABEL = "Named object:";
  std::vector<std::string> names;
  TextFile* file = text_open(path);
  if (file == nullptr) return names;
  char line[LINE_BUFFER_SIZE];
  std::string name;
  while (text_read_line(file, line, sizeof line)) {
    if (const char* at = std::strstr(line, NAME_LABEL)) name = asc_object_name(at + std::strlen(NAME_LABEL));
    if (std::strstr(line, "Tri-mesh") != nullptr) {
      names.push_back(name);
      name.clear();
    }
  }
  text_close(file);
  return names;
}

static InputObject describe_object(const MeshObject* object) {
  InputObject out{};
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

ReadStatus load_input_model(const char* path, ToolFileKind kind, InputModel* model) {
  *model = InputModel{};
  mesh_reset();
  const ReadStatus status = kind == KIND_3DS ? read_3ds_file(path, &model->has_texture_coords)
                                             : read_asc_file(path, &model->has_texture_coords);
  if (status != READ_OK) return status;
  // the store lists the newest object first
  for (const MeshObject* object = object_list; object != nullptr; object = object->next) {
    model->objects.insert(model->objects.begin(), describe_object(object));
  }
  const std::vector<std::string> names = kind == KIND_3DS ? names_3ds(path) : names_asc(path);
  model->names_known = names.size() == model->objects.size();
  if (model->names_known) {
    for (std::size_t i = 0; i < names.size(); ++i) model->objects[i].name = names[i];
  }
  return READ_OK;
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
