// QZM model file writer: streams the store front to back, one section at a time.
#include "writer/qzm_writer.h"

#include <cstdio>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "platform/file_replace.h"

// Collects little-endian fields and hands them to the stream in pieces, so
// the file is streamed without a library call per field.
// Write failures show in the stream's error indicator.
struct OutBuffer {
  std::FILE* stream;                   // the file, or
  std::vector<unsigned char>* memory;  // the buffer the bytes are appended to
  std::size_t size;
  unsigned char bytes[8192];
};

static void out_flush(OutBuffer* out) {
  if (out->size == 0) return;
  if (out->stream != nullptr) {
    std::fwrite(out->bytes, 1, out->size, out->stream);
  } else {
    out->memory->insert(out->memory->end(), out->bytes, out->bytes + out->size);
  }
  out->size = 0;
}

// Makes room for one record, so the field writers below need no test each.
static void out_reserve(OutBuffer* out, std::size_t count) {
  if (out->size + count > sizeof out->bytes) out_flush(out);
}

static void out_u8(OutBuffer* out, std::uint32_t value) {
  out->bytes[out->size++] = static_cast<unsigned char>(value & 0xFF);
}

static void out_u16(OutBuffer* out, std::uint32_t value) {
  out_u8(out, value);
  out_u8(out, value >> 8);
}

std::int16_t position_value(float coordinate, std::int32_t scale, int* clipped) {
  const double p = static_cast<double>(scale) * coordinate;
  const float f = to_single(p);
  if (!(p >= -COORD_LIMIT)) {  // NaN too
    *clipped = 1;
    return -COORD_LIMIT;
  }
  if (f > COORD_LIMIT) {
    *clipped = 1;
    return COORD_LIMIT;
  }
  return static_cast<std::int16_t>(to_int_trunc(f));
}

static int write_vertex_section(const MeshStore& store, OutBuffer* out, std::int32_t scale) {
  int clipped = 0;
  out_reserve(out, 2);
  out_u16(out, static_cast<std::uint32_t>(mesh_total_vertices(&store)));
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const Vector3& p = block->positions[i];
        out_reserve(out, 6);
        out_u16(out, static_cast<std::uint16_t>(position_value(p.x, scale, &clipped)));
        out_u16(out, static_cast<std::uint16_t>(position_value(p.y, scale, &clipped)));
        out_u16(out, static_cast<std::uint16_t>(position_value(p.z, scale, &clipped)));
      }
    }
  }
  return clipped;
}

static void write_face_section(const MeshStore& store, OutBuffer* out) {
  out_reserve(out, 2);
  out_u16(out, static_cast<std::uint32_t>(mesh_total_faces(&store)));
  std::uint32_t base = 0;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const FaceIndices& f = block->indices[i];
        out_reserve(out, 6);
        out_u16(out, f.a + base);  // out_u16 keeps the low 16 bits: modulo 65536
        out_u16(out, f.b + base);
        out_u16(out, f.c + base);
      }
    }
    base += static_cast<std::uint32_t>(object->vertex_count);
  }
}

static void out_normal(OutBuffer* out, const Vector3& n, float s) {
  // low 16 bits of the truncated product; NaN truncates to INT32_MIN, whose low bits are 0
  out_reserve(out, 6);
  out_u16(out, static_cast<std::uint32_t>(to_int_trunc(double{n.x} * s)));
  out_u16(out, static_cast<std::uint32_t>(to_int_trunc(double{n.y} * s)));
  out_u16(out, static_cast<std::uint32_t>(to_int_trunc(double{n.z} * s)));
}

static void write_face_normal_section(const MeshStore& store, OutBuffer* out, std::int32_t normal_scale) {
  const float s = static_cast<float>(normal_scale);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) out_normal(out, block->normals[i], s);
    }
  }
}

static void write_vertex_normal_section(const MeshStore& store, OutBuffer* out, std::int32_t normal_scale) {
  const float s = static_cast<float>(normal_scale);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) out_normal(out, block->normals[i], s);
    }
  }
}

static std::uint8_t texcoord_byte(float t) {
  return static_cast<std::uint8_t>(to_int_trunc(double{t} * TEXCOORD_SCALE) & 0xFF);
}

static void write_texcoord_section(const MeshStore& store, OutBuffer* out) {
  // each pair is converted once; a vertex is the corner of several faces
  std::vector<std::uint8_t> bytes;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    bytes.clear();
    for (const TexCoordBlock* block = object->texcoord_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        bytes.push_back(texcoord_byte(block->coords[i].u));
        bytes.push_back(texcoord_byte(block->coords[i].v));
      }
    }
    // a corner past the stored pairs reads as (0, 0), as for an object without any
    const std::size_t pairs = bytes.size() / 2;
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const std::uint16_t corners[3] = {block->indices[i].a, block->indices[i].b,
                                          block->indices[i].c};
        out_reserve(out, 6);
        for (const std::uint16_t corner : corners) {
          const bool stored = corner < pairs;
          out_u8(out, stored ? bytes[2u * corner] : 0u);
          out_u8(out, stored ? bytes[2u * corner + 1] : 0u);
        }
      }
    }
  }
}

// Returns 1 when some coordinate was clipped.
static int write_sections(const MeshStore& store, OutBuffer* out, std::int32_t scale, std::int32_t normal_scale,
                          int has_texture_coords) {
  out_reserve(out, 5);
  for (const unsigned char byte : QZM_MAGIC) out_u8(out, byte);
  out_u16(out, has_texture_coords ? QZM_FLAGS_TEXTURED : QZM_FLAGS);
  const int clipped = write_vertex_section(store, out, scale);
  write_face_section(store, out);
  write_face_normal_section(store, out, normal_scale);
  write_vertex_normal_section(store, out, normal_scale);
  if (has_texture_coords) write_texcoord_section(store, out);
  out_flush(out);
  return clipped;
}

SaveStatus write_model_file(const MeshStore& store, const char* path, std::int32_t scale, std::int32_t normal_scale,
                            int has_texture_coords, bool dos_names, int* error) {
  ReplaceFile file;
  const ReplaceStatus opened = dos_names ? replace_open(path, &file) : replace_open_exact(path, &file);
  if (error != nullptr) *error = file.error;
  if (opened == REPLACE_ERR_NOT_REGULAR) return SAVE_ERR_NOT_REGULAR;
  if (opened != REPLACE_OK) return SAVE_ERR_OPEN;
  OutBuffer out{file.stream, nullptr, 0, {}};
  const int clipped = write_sections(store, &out, scale, normal_scale, has_texture_coords);
  const ReplaceStatus committed = replace_commit(&file);
  if (error != nullptr) *error = file.error;
  if (committed != REPLACE_OK) return SAVE_ERR_WRITE;
  return clipped ? SAVE_CLIPPED : SAVE_OK;
}

SaveStatus write_model_bytes(const MeshStore& store, std::vector<unsigned char>* bytes, std::int32_t scale,
                             std::int32_t normal_scale, int has_texture_coords) {
  bytes->reserve(bytes->size() + qzm_file_size(static_cast<std::uint32_t>(mesh_total_vertices(&store)),
                                               static_cast<std::uint32_t>(mesh_total_faces(&store)),
                                               has_texture_coords != 0));
  OutBuffer out{nullptr, bytes, 0, {}};
  return write_sections(store, &out, scale, normal_scale, has_texture_coords) ? SAVE_CLIPPED : SAVE_OK;
}
