// Reader for the 3D Studio binary mesh file (.3DS).
#pragma once

#include <cstdint>

#include "platform/file_names.h"
#include "readers/read_status.h"

struct MeshStore;

constexpr std::uint16_t CHUNK_MAIN = 0x4D4D;
constexpr std::uint16_t CHUNK_EDITOR = 0x3D3D;
constexpr std::uint16_t CHUNK_NAMED_OBJECT = 0x4000;
constexpr std::uint16_t CHUNK_TRIANGLE_MESH = 0x4100;
constexpr std::uint16_t CHUNK_POINT_ARRAY = 0x4110;
constexpr std::uint16_t CHUNK_FACE_ARRAY = 0x4120;
constexpr std::uint16_t CHUNK_TEXTURE_VERTICES = 0x4140;
constexpr std::uint16_t CHUNK_SMOOTHING_GROUPS = 0x4150;  // nested in a face array

// Walks the chunks of path flat, one object per triangle-mesh chunk, appending
// its points, faces and texture pairs to store; each object takes the
// name of the last named-object chunk before it. *has_texture_coords
// becomes 1 when a texture vertex list was met, else 0 (also on failure).
// Returns READ_OK; READ_ERR_OPEN when the file does not open; READ_ERR_READ
// for a malformed file (cut short, a chunk length below 6, entries past their
// chunk, data before any triangle mesh); READ_ERR_MEMORY when the store
// cannot grow. A chunk that ends past the end of the file ends the walk.
ReadStatus read_3ds_file(const char* path, MeshStore* store, int* has_texture_coords);

// What else a read may keep than the converter needs.
struct Read3dsOptions {
  // Keep each face's smoothing-group mask on its object (the chunk nested in
  // a face array, one 32-bit mask per face); a face array without one gives
  // its faces mask 1, all in one group. A group chunk that does not hold one
  // mask per face makes the file malformed.
  bool keep_smoothing = false;
  // Take a malformed group chunk as none, counting it, instead of failing.
  bool tolerate_bad_groups = false;
  PathRule path_rule = PATH_DOS;  // how path finds its file
  int smoothing_chunks = 0;       // out: the group chunks met
  int bad_smoothing_chunks = 0;   // out: those that were malformed
};
ReadStatus read_3ds_file_with(const char* path, MeshStore* store, int* has_texture_coords, Read3dsOptions* options);
