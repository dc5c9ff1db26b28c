// 3DS chunk reader: a flat walk over the chunk headers of the whole file.
#include "readers/read_3ds.h"

#include <string>
#include <vector>

#include "mesh/mesh_store.h"
#include "readers/le_input.h"

static constexpr std::uint32_t CHUNK_HEADER_SIZE = 6;

struct ChunkHeader {
  std::uint64_t start;
  std::uint16_t id;
  std::uint32_t length;  // counts the header and everything nested
};

static ReadStatus read_chunk_header(BinaryInput* in, ChunkHeader* chunk) {
  chunk->start = input_tell(in);
  if (read_u16le(in, &chunk->id) != READ_OK) return READ_ERR_READ;
  if (read_u32le(in, &chunk->length) != READ_OK) return READ_ERR_READ;
  // a shorter length would read the same bytes again, for ever or backwards
  if (chunk->length < CHUNK_HEADER_SIZE) return READ_ERR_READ;
  return READ_OK;
}

// Reads the entry count of a point, face or texture chunk and checks that the
// count and its entries lie within the chunk.
static ReadStatus read_entry_count(BinaryInput* in, const MeshStore& store, const ChunkHeader& chunk,
                                   std::uint32_t entry_size, std::uint32_t* count) {
  if (store.current_object == nullptr) return READ_ERR_READ;  // no triangle mesh yet
  if (chunk.length < CHUNK_HEADER_SIZE + 2) return READ_ERR_READ;
  std::uint16_t n;
  if (read_u16le(in, &n) != READ_OK) return READ_ERR_READ;
  const std::uint64_t needed = CHUNK_HEADER_SIZE + 2 + std::uint64_t{entry_size} * n;
  if (needed > chunk.length) return READ_ERR_READ;
  *count = n;
  return READ_OK;
}

static int store_point(MeshStore* store, const unsigned char* p) {
  return mesh_add_vertex(store, decode_f32le(p), decode_f32le(p + 4), decode_f32le(p + 8));
}

static int store_face(MeshStore* store, const unsigned char* p) {
  // a, b, c, then flags, which is not used
  return mesh_add_face(store, decode_u16le(p), decode_u16le(p + 2), decode_u16le(p + 4));
}

static int store_texcoord(MeshStore* store, const unsigned char* p) {
  return mesh_add_texcoord(store, decode_f32le(p), decode_f32le(p + 4));
}

// Reads the entries of a point, face or texture chunk, a batch at a time into
// a local buffer, and hands each to store (a template argument, so that the
// decoding is compiled into the loop).
template <int (*store_entry)(MeshStore*, const unsigned char*)>
static ReadStatus read_entries(BinaryInput* in, MeshStore* store, const ChunkHeader& chunk, std::uint32_t entry_size) {
  constexpr std::uint32_t BATCH = 256;
  unsigned char bytes[12 * BATCH];
  std::uint32_t count;
  ReadStatus status = read_entry_count(in, *store, chunk, entry_size, &count);
  for (std::uint32_t done = 0; status == READ_OK && done < count;) {
    const std::uint32_t batch = count - done < BATCH ? count - done : BATCH;
    status = read_bytes(in, bytes, entry_size * batch);
    for (std::uint32_t i = 0; status == READ_OK && i < batch; ++i) {
      status = read_status_of_store(store_entry(store, bytes + entry_size * i));
    }
    done += batch;
  }
  return status;
}

// What the walk carries from one chunk to the next.
struct WalkState {
  MeshStore* store;
  int* has_texture_coords;
  Read3dsOptions* options;
  // The last object name met: it names every triangle mesh that follows it.
  bool named;
  std::string name;
};

// The next header follows the name's terminating 0 byte.
static ReadStatus read_object_name(BinaryInput* in, WalkState* state) {
  state->named = true;
  state->name.clear();
  std::uint8_t byte;
  for (;;) {
    if (read_u8(in, &byte) != READ_OK) return READ_ERR_READ;
    if (byte == 0) return READ_OK;
    state->name.push_back(static_cast<char>(byte));
  }
}

static ReadStatus new_mesh_object(const WalkState& state) {
  if (mesh_new_object(state.store) == nullptr) return READ_ERR_MEMORY;
  if (!state.named) return READ_OK;
  return read_status_of_store(mesh_set_object_name(state.store, state.name.data(), state.name.size()));
}

// The masks of the faces of the face array chunk, whose entries have just
// been read: from its group chunk, or 1 for each face without one. False for
// a malformed nested chunk.
static bool read_masks(BinaryInput* in, const ChunkHeader& faces, std::vector<std::uint32_t>* masks,
                       Read3dsOptions* options) {
  const std::uint64_t end = faces.start + faces.length;
  while (input_tell(in) + CHUNK_HEADER_SIZE <= end) {
    ChunkHeader nested;
    if (read_chunk_header(in, &nested) != READ_OK) return false;
    if (nested.start + nested.length > end) return false;
    if (nested.id == CHUNK_SMOOTHING_GROUPS) {
      ++options->smoothing_chunks;
      if (nested.length != CHUNK_HEADER_SIZE + 4u * masks->size()) return false;
      for (std::uint32_t& mask : *masks) {
        if (read_u32le(in, &mask) != READ_OK) return false;
      }
    }
    input_seek(in, nested.start + nested.length);
  }
  return true;
}

static ReadStatus read_smoothing(BinaryInput* in, MeshStore* store, const ChunkHeader& faces, Read3dsOptions* options) {
  input_seek(in, faces.start + CHUNK_HEADER_SIZE);
  std::uint16_t face_count;
  if (read_u16le(in, &face_count) != READ_OK) return READ_ERR_READ;
  input_seek(in, input_tell(in) + 8u * face_count);
  std::vector<std::uint32_t> masks(face_count, 1u);
  if (!read_masks(in, faces, &masks, options)) {
    if (!options->tolerate_bad_groups) return READ_ERR_READ;
    ++options->bad_smoothing_chunks;
    masks.assign(face_count, 1u);
  }
  return read_status_of_store(mesh_add_smoothing(store, masks.data(), masks.size()));
}

// Acts on one chunk whose header has been read; leaves the input where the
// next header is to be read.
static ReadStatus read_chunk(BinaryInput* in, const ChunkHeader& chunk, WalkState* state) {
  ReadStatus status = READ_OK;
  switch (chunk.id) {
    case CHUNK_MAIN:
    case CHUNK_EDITOR:
      return READ_OK;  // nested chunks follow the header
    case CHUNK_NAMED_OBJECT:
      return read_object_name(in, state);
    case CHUNK_TRIANGLE_MESH:
      return new_mesh_object(*state);
    case CHUNK_POINT_ARRAY:
      status = read_entries<store_point>(in, state->store, chunk, 12);
      break;
    case CHUNK_FACE_ARRAY:
      status = read_entries<store_face>(in, state->store, chunk, 8);  // its nested chunks are passed over
      if (status == READ_OK && state->options->keep_smoothing)
        status = read_smoothing(in, state->store, chunk, state->options);
      break;
    case CHUNK_TEXTURE_VERTICES:
      *state->has_texture_coords = 1;  // an empty list counts too
      status = read_entries<store_texcoord>(in, state->store, chunk, 8);
      break;
    default:
      break;  // skipped whole, with everything nested in it
  }
  input_seek(in, chunk.start + chunk.length);
  return status;
}

ReadStatus read_3ds_file(const char* path, MeshStore* store, int* has_texture_coords) {
  Read3dsOptions options;
  return read_3ds_file_with(path, store, has_texture_coords, &options);
}

ReadStatus read_3ds_file_with(const char* path, MeshStore* store, int* has_texture_coords, Read3dsOptions* options) {
  *has_texture_coords = 0;
  BinaryInput* in = input_open(path, options->path_rule);
  if (in == nullptr) return READ_ERR_OPEN;
  ReadStatus status = READ_OK;
  WalkState state{store, has_texture_coords, options, false, {}};
  // the file size, not the main chunk's length, ends the walk
  while (status == READ_OK && input_tell(in) < in->size) {
    ChunkHeader chunk;
    status = read_chunk_header(in, &chunk);
    if (status == READ_OK) status = read_chunk(in, chunk, &state);
  }
  input_close(in);
  return status;
}
