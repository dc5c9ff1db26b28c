// Shared by the fuzz harnesses: one scratch directory per process, the input
// written to a fixed name in it, and checks of the mesh store after a read.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh_store.h"

// A failed property is a finding: abort so that libFuzzer saves the input.
#define FUZZ_CHECK(cond)                                                                \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

inline std::string fuzz_dir_path;

inline void fuzz_remove_dir() {
  DIR* dir = opendir(fuzz_dir_path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") std::remove((fuzz_dir_path + "/" + name).c_str());
  }
  closedir(dir);
  rmdir(fuzz_dir_path.c_str());
}

// The scratch directory, made once per process and removed at exit.
inline const std::string& fuzz_dir() {
  if (fuzz_dir_path.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : P_tmpdir) + "/qzm-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    fuzz_dir_path = pattern;
    std::atexit(fuzz_remove_dir);
  }
  return fuzz_dir_path;
}

// Writes the input to name in the scratch directory, replacing the last one.
inline std::string fuzz_write_input(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz_dir() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
  return path;
}

// Scales worth reaching: mirroring, clipping and the command line's extremes.
inline constexpr std::int32_t FUZZ_SCALES[] = {1, -1, 2, 100, -100, 256, 1000, 32767, -32767, INT32_MIN};

inline std::uint32_t fuzz_u16_at(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}

inline std::int32_t fuzz_s16_at(const std::vector<unsigned char>& b, std::size_t at) {
  const std::uint32_t v = fuzz_u16_at(b, at);
  return v >= 0x8000 ? static_cast<std::int32_t>(v) - 0x10000 : static_cast<std::int32_t>(v);
}

// Bytes written from the store must be exactly what it describes, with every
// face index naming a written vertex.
inline void fuzz_check_qzm_bytes(const std::vector<unsigned char>& out, const MeshStore& store,
                                 int has_texture_coords) {
  const std::size_t v = static_cast<std::size_t>(mesh_total_vertices(&store));
  const std::size_t f = static_cast<std::size_t>(mesh_total_faces(&store));
  FUZZ_CHECK(out.size() == 9 + 12 * v + 12 * f + (has_texture_coords ? 6 * f : 0));
  FUZZ_CHECK(std::memcmp(out.data(), "QZM", 3) == 0);
  FUZZ_CHECK(fuzz_u16_at(out, 3) == (has_texture_coords ? 0x1Fu : 0x0Fu));
  FUZZ_CHECK(fuzz_u16_at(out, 5) == v);
  for (std::size_t i = 0; i < 3 * v; ++i) FUZZ_CHECK(fuzz_s16_at(out, 7 + 2 * i) >= -32767);
  FUZZ_CHECK(fuzz_u16_at(out, 7 + 6 * v) == f);
  for (std::size_t i = 0; i < 3 * f; ++i) FUZZ_CHECK(fuzz_u16_at(out, 9 + 6 * v + 2 * i) < v);
  // unit or zero normals, face then vertex records
  for (std::size_t i = 0; i < 3 * (f + v); ++i) {
    const std::int32_t n = fuzz_s16_at(out, 9 + 6 * v + 6 * f + 2 * i);
    FUZZ_CHECK(n >= -256 && n <= 256);
  }
}

struct StoreTotals {
  std::int64_t vertices = 0;
  std::int64_t faces = 0;
  std::int64_t texcoords = 0;
};

// Entries of one chain; every block but the last is full, none is empty, and
// the block the store remembers as last is the real last one.
template <class Block>
std::int64_t fuzz_chain_entries(const Block* first, const Block* last) {
  std::int64_t entries = 0;
  const Block* end = nullptr;
  for (const Block* block = first; block != nullptr; block = block->next) {
    FUZZ_CHECK(block->used >= 1 && block->used <= BLOCK_CAPACITY);
    FUZZ_CHECK(block->next == nullptr || block->used == BLOCK_CAPACITY);
    entries += block->used;
    end = block;
  }
  FUZZ_CHECK(end == last);
  return entries;
}

// Checks every object after a successful read: counts equal chain entries,
// texture chains well formed with clamped values; with pairs_follow_vertices
// (ASC) an object never holds more pairs than vertices.
inline StoreTotals fuzz_check_store(const MeshStore& store, bool pairs_follow_vertices) {
  StoreTotals totals;
  FUZZ_CHECK(store.current_object == store.object_list);
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    FUZZ_CHECK(fuzz_chain_entries(object->vertex_blocks, object->vertex_last) == object->vertex_count);
    FUZZ_CHECK(fuzz_chain_entries(object->face_blocks, object->face_last) == object->face_count);
    const std::int64_t pairs = fuzz_chain_entries(object->texcoord_blocks, object->texcoord_last);
    FUZZ_CHECK(pairs == mesh_texcoord_count(object->texcoord_blocks));
    for (const TexCoordBlock* block = object->texcoord_blocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const TexCoord& t = block->coords[i];
        FUZZ_CHECK(t.u >= -TEXCOORD_LIMIT && t.u <= TEXCOORD_LIMIT);
        FUZZ_CHECK(t.v >= -TEXCOORD_LIMIT && t.v <= TEXCOORD_LIMIT);
      }
    }
    if (pairs_follow_vertices) FUZZ_CHECK(pairs <= object->vertex_count);
    totals.vertices += object->vertex_count;
    totals.faces += object->face_count;
    totals.texcoords += pairs;
  }
  return totals;
}

// The store as bytes, one string per object from the head of the list, so
// that two reads of the same model can be compared.
inline std::vector<std::string> fuzz_store_image(const MeshStore& store) {
  std::vector<std::string> image;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    std::string bytes;
    const auto add = [&bytes](const void* p, std::size_t n) { bytes.append(static_cast<const char*>(p), n); };
    add(&object->vertex_count, sizeof object->vertex_count);
    add(&object->face_count, sizeof object->face_count);
    for (const VertexBlock* b = object->vertex_blocks; b; b = b->next) {
      add(b->positions, sizeof(Vector3) * static_cast<std::size_t>(b->used));
    }
    for (const FaceBlock* b = object->face_blocks; b; b = b->next) {
      add(b->indices, sizeof(FaceIndices) * static_cast<std::size_t>(b->used));
    }
    for (const TexCoordBlock* b = object->texcoord_blocks; b; b = b->next) {
      add(b->coords, sizeof(TexCoord) * static_cast<std::size_t>(b->used));
    }
    image.push_back(std::move(bytes));
  }
  return image;
}

// Inputs of a few KiB never reach the end of the readers' 64 KiB buffers, so
// some inputs (those whose size is a multiple of every; padding costs time)
// are read again behind padding that ends just short of that size: the model
// must come out the same wherever a refill falls.
constexpr std::size_t FUZZ_BUFFER_EDGE = 65536;

inline bool fuzz_read_padded(std::size_t size, std::size_t every) { return size % every == 0; }

inline std::size_t fuzz_padding_size(const std::uint8_t* data, std::size_t size) {
  const std::size_t shift = (size * 31 + (size > 0 ? data[0] : 0)) % 200;
  return FUZZ_BUFFER_EDGE - shift;
}

inline std::string fuzz_write_padded(const char* name, const std::string& padding, const std::uint8_t* data,
                                     std::size_t size) {
  std::string bytes = padding;
  bytes.append(reinterpret_cast<const char*>(data), size);
  return fuzz_write_input(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
