// QZM model file writer: streams the store front to back, one section at a time.
#include "writer/qzm_writer.h"

#include <array>
#include <cstdio>
#include <vector>

#include "mesh/mesh_store.h"
#include "mesh/real_convert.h"
#include "platform/file_replace.h"

// Collects the file's bytes and hands them to the stream in pieces, so the
// file is streamed without a library call per field. The sections encode a
// block of entries at a time straight into the buffer through a local
// pointer. Write failures show in the stream's error indicator.
struct OutBuffer {
  std::FILE* stream;                   // the file, or
  std::vector<unsigned char>* memory;  // the buffer the bytes are appended to
  std::size_t size;
  unsigned char bytes[8192];
};

// The most one block of entries takes: six bytes an entry.
constexpr std::size_t BLOCK_BYTES = 6 * BLOCK_CAPACITY;
static_assert(BLOCK_BYTES <= sizeof OutBuffer::bytes);

static void out_flush(OutBuffer* out) {
  if (out->size == 0) return;
  if (out->stream != nullptr) {
    std::fwrite(out->bytes, 1, out->size, out->stream);
  } else {
    out->memory->insert(out->memory->end(), out->bytes, out->bytes + out->size);
  }
  out->size = 0;
}

// Room for count more bytes; returns where they go. out_commit takes the
// pointer past the last byte written.
static unsigned char* out_begin(OutBuffer* out, std::size_t count) {
  if (out->size + count > sizeof out->bytes) out_flush(out);
  return out->bytes + out->size;
}

static void out_commit(OutBuffer* out, const unsigned char* end) {
  out->size = static_cast<std::size_t>(end - out->bytes);
}

// The low 16 bits of value, little-endian.
static inline unsigned char* put_u16(unsigned char* p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value & 0xFF);
  p[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
  return p + 2;
}

static void out_u16(OutBuffer* out, std::uint32_t value) { out_commit(out, put_u16(out_begin(out, 2), value)); }

// The positions and their places on the grid, kept while the sections are
// written so that the face pass counts the grid figures without quantizing
// again; object k's vertices are starts[k] .. starts[k + 1].
struct GridPass {
  std::vector<Vector3> positions;
  std::vector<std::array<std::int16_t, 3>> grid;
  std::vector<std::size_t> starts;
  GridFigures figures;
};

// A face with an area in the source (the cross product of two edges, in
// double) that has none on the grid.
static void count_face(const GridPass& pass, std::size_t start, std::size_t count, const FaceIndices& f,
                       GridFigures* figures) {
  if (f.a >= count || f.b >= count || f.c >= count) return;
  const Vector3& a = pass.positions[start + f.a];
  const Vector3& b = pass.positions[start + f.b];
  const Vector3& c = pass.positions[start + f.c];
  const double ux = double{b.x} - a.x, uy = double{b.y} - a.y, uz = double{b.z} - a.z;
  const double vx = double{c.x} - a.x, vy = double{c.y} - a.y, vz = double{c.z} - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  if (!(nx != 0.0 || ny != 0.0 || nz != 0.0)) return;  // no area, or not a number
  ++figures->faces_with_area;
  const auto& ga = pass.grid[start + f.a];
  const auto& gb = pass.grid[start + f.b];
  const auto& gc = pass.grid[start + f.c];
  const std::int64_t gux = std::int64_t{gb[0]} - ga[0], guy = std::int64_t{gb[1]} - ga[1],
                     guz = std::int64_t{gb[2]} - ga[2];
  const std::int64_t gvx = std::int64_t{gc[0]} - ga[0], gvy = std::int64_t{gc[1]} - ga[1],
                     gvz = std::int64_t{gc[2]} - ga[2];
  if (guy * gvz - guz * gvy == 0 && guz * gvx - gux * gvz == 0 && gux * gvy - guy * gvx == 0) {
    ++figures->faces_lost_area;
  }
}

static void grid_reserve(const MeshStore& store, GridPass* pass) {
  const auto total = static_cast<std::size_t>(mesh_total_vertices(&store));
  pass->positions.reserve(total);
  pass->grid.reserve(total);
  pass->starts.push_back(0);
}

static int write_vertex_section(const MeshStore& store, OutBuffer* out, std::int32_t scale, GridPass* pass) {
  int clipped = 0;
  out_u16(out, static_cast<std::uint32_t>(mesh_total_vertices(&store)));
  if (pass != nullptr) grid_reserve(store, pass);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      unsigned char* p = out_begin(out, BLOCK_BYTES);
      const int used = block->used;
      for (int i = 0; i < used; ++i) {
        const Vector3& v = block->positions[i];
        const std::int16_t x = position_value(v.x, scale, &clipped);
        const std::int16_t y = position_value(v.y, scale, &clipped);
        const std::int16_t z = position_value(v.z, scale, &clipped);
        p = put_u16(p, static_cast<std::uint16_t>(x));
        p = put_u16(p, static_cast<std::uint16_t>(y));
        p = put_u16(p, static_cast<std::uint16_t>(z));
        if (pass != nullptr) pass->grid.push_back({x, y, z});
      }
      out_commit(out, p);
      if (pass != nullptr) pass->positions.insert(pass->positions.end(), block->positions, block->positions + used);
    }
    if (pass != nullptr) pass->starts.push_back(pass->positions.size());
  }
  return clipped;
}

static void write_face_section(const MeshStore& store, OutBuffer* out, GridPass* pass) {
  out_u16(out, static_cast<std::uint32_t>(mesh_total_faces(&store)));
  std::uint32_t base = 0;
  std::size_t index = 0;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next, ++index) {
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      unsigned char* p = out_begin(out, BLOCK_BYTES);
      const int used = block->used;
      for (int i = 0; i < used; ++i) {
        const FaceIndices& f = block->indices[i];
        p = put_u16(p, f.a + base);  // put_u16 keeps the low 16 bits: modulo 65536
        p = put_u16(p, f.b + base);
        p = put_u16(p, f.c + base);
      }
      out_commit(out, p);
      if (pass != nullptr) {
        const std::size_t start = pass->starts[index], count = pass->starts[index + 1] - start;
        for (int i = 0; i < used; ++i) count_face(*pass, start, count, block->indices[i], &pass->figures);
      }
    }
    base += static_cast<std::uint32_t>(object->vertex_count);
  }
}

// One block of normals: the low 16 bits of each truncated product; NaN
// truncates to INT32_MIN, whose low bits are 0.
static void out_normals(OutBuffer* out, const Vector3* normals, int count, double s) {
  unsigned char* p = out_begin(out, BLOCK_BYTES);
  for (int i = 0; i < count; ++i) {
    p = put_u16(p, static_cast<std::uint32_t>(to_int_trunc(double{normals[i].x} * s)));
    p = put_u16(p, static_cast<std::uint32_t>(to_int_trunc(double{normals[i].y} * s)));
    p = put_u16(p, static_cast<std::uint32_t>(to_int_trunc(double{normals[i].z} * s)));
  }
  out_commit(out, p);
}

static void write_face_normal_section(const MeshStore& store, OutBuffer* out, std::int32_t normal_scale) {
  // the scale is a single, as the product's other factor always was
  const double s = static_cast<float>(normal_scale);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      out_normals(out, block->normals, block->used, s);
    }
  }
}

static void write_vertex_normal_section(const MeshStore& store, OutBuffer* out, std::int32_t normal_scale) {
  const double s = static_cast<float>(normal_scale);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      out_normals(out, block->normals, block->used, s);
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
    bytes.resize(2 * static_cast<std::size_t>(mesh_texcoord_count(object->texcoord_blocks)));
    std::uint8_t* pair = bytes.data();
    for (const TexCoordBlock* block = object->texcoord_blocks; block; block = block->next) {
      const int used = block->used;
      for (int i = 0; i < used; ++i, pair += 2) {
        pair[0] = texcoord_byte(block->coords[i].u);
        pair[1] = texcoord_byte(block->coords[i].v);
      }
    }
    // a corner past the stored pairs reads as (0, 0), as for an object without any
    const std::uint32_t pairs = static_cast<std::uint32_t>(bytes.size() / 2);
    const std::uint8_t* const table = bytes.data();
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      unsigned char* p = out_begin(out, BLOCK_BYTES);
      const int used = block->used;
      for (int i = 0; i < used; ++i) {
        const std::uint32_t corners[3] = {block->indices[i].a, block->indices[i].b, block->indices[i].c};
        for (const std::uint32_t corner : corners) {
          const bool stored = corner < pairs;
          p[0] = stored ? table[2 * corner] : 0u;
          p[1] = stored ? table[2 * corner + 1] : 0u;
          p += 2;
        }
      }
      out_commit(out, p);
    }
  }
}

// Returns 1 when some coordinate was clipped.
static int write_sections(const MeshStore& store, OutBuffer* out, std::int32_t scale, std::int32_t normal_scale,
                          int has_texture_coords, GridFigures* grid) {
  GridPass local;
  GridPass* pass = grid != nullptr ? &local : nullptr;
  unsigned char* p = out_begin(out, 5);
  for (const unsigned char byte : QZM_MAGIC) *p++ = byte;
  out_commit(out, put_u16(p, has_texture_coords ? QZM_FLAGS_TEXTURED : QZM_FLAGS));
  const int clipped = write_vertex_section(store, out, scale, pass);
  write_face_section(store, out, pass);
  if (grid != nullptr) *grid = local.figures;
  write_face_normal_section(store, out, normal_scale);
  write_vertex_normal_section(store, out, normal_scale);
  if (has_texture_coords) write_texcoord_section(store, out);
  out_flush(out);
  return clipped;
}

SaveStatus write_model_file(const MeshStore& store, const char* path, std::int32_t scale, std::int32_t normal_scale,
                            int has_texture_coords, bool dos_names, int* error, GridFigures* grid) {
  ReplaceFile file;
  const ReplaceStatus opened = dos_names ? replace_open(path, &file) : replace_open_exact(path, &file);
  if (error != nullptr) *error = file.error;
  if (opened == REPLACE_ERR_NOT_REGULAR) return SAVE_ERR_NOT_REGULAR;
  if (opened != REPLACE_OK) return SAVE_ERR_OPEN;
  OutBuffer out{file.stream, nullptr, 0, {}};
  const int clipped = write_sections(store, &out, scale, normal_scale, has_texture_coords, grid);
  const ReplaceStatus committed = replace_commit(&file);
  if (error != nullptr) *error = file.error;
  if (committed != REPLACE_OK) return SAVE_ERR_WRITE;
  return clipped ? SAVE_CLIPPED : SAVE_OK;
}

SaveStatus write_model_bytes(const MeshStore& store, std::vector<unsigned char>* bytes, std::int32_t scale,
                             std::int32_t normal_scale, int has_texture_coords, GridFigures* grid) {
  bytes->reserve(bytes->size() + qzm_file_size(static_cast<std::uint32_t>(mesh_total_vertices(&store)),
                                               static_cast<std::uint32_t>(mesh_total_faces(&store)),
                                               has_texture_coords != 0));
  OutBuffer out{nullptr, bytes, 0, {}};
  return write_sections(store, &out, scale, normal_scale, has_texture_coords, grid) ? SAVE_CLIPPED : SAVE_OK;
}

GridFigures measure_grid_figures(const MeshStore& store, std::int32_t scale) {
  GridPass pass;
  grid_reserve(store, &pass);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block; block = block->next) {
      int clipped = 0;
      for (int i = 0; i < block->used; ++i) {
        const Vector3& v = block->positions[i];
        pass.grid.push_back({position_value(v.x, scale, &clipped), position_value(v.y, scale, &clipped),
                             position_value(v.z, scale, &clipped)});
      }
      pass.positions.insert(pass.positions.end(), block->positions, block->positions + block->used);
    }
    pass.starts.push_back(pass.positions.size());
  }
  std::size_t index = 0;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next, ++index) {
    const std::size_t start = pass.starts[index], count = pass.starts[index + 1] - start;
    for (const FaceBlock* block = object->face_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) count_face(pass, start, count, block->indices[i], &pass.figures);
    }
  }
  return pass.figures;
}
