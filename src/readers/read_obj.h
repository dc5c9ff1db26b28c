// Reader for Wavefront OBJ through tinyobjloader, built only when it is found
// (target qzm_obj; qzm does not link it). It makes the model the import
// library's reader makes of the same file (read_assimp.h), faster and in a
// fraction of the memory:
// - Each object or group (`o`, `g`) becomes one object, named after it;
//   objects are stored the last first, as the import library's are. The
//   import library also splits an object by material: its triangles are the
//   same, its objects may be more.
// - Corners are joined where position, texture pair and the source's normal
//   are bitwise equal; a joined vertex takes the place of its first corner.
// - Polygons are cut into triangles as the import library cuts them: a quad
//   from its concave corner (or its first), a larger polygon by ear cutting in
//   the plane its Newell normal is largest across.
// - Points and lines are dropped and counted as the import library counts
//   them: a point per index of `p`, a line per segment of `l`.
// - The axes, the given up axis and forward, the source bounds and the
//   texture flag are reported in the same AssimpReadInfo; OBJ has no unit.
// - With smoothing_groups, each face's smoothing group (`s N`) becomes its
//   mask: group N is bit (N - 1) mod 32, `s off` and `s 0` mask 0 (a face
//   alone). A file without any `s` group keeps every mask 1, as a 3DS file
//   without groups does.
// - No other file is opened: the material library (`mtllib`) names nothing
//   geometry needs, so a model cannot make the reader open a file elsewhere.
#pragma once

#include <cstddef>

#include "mesh/plain_model.h"
#include "readers/read_assimp.h"  // AssimpReadInfo
#include "readers/read_status.h"

// READ_OK; READ_ERR_OPEN when the file does not open; READ_ERR_READ for a
// malformed file (info->error says why; nothing is stored); READ_ERR_MEMORY.
ReadStatus read_obj_plain(const char* path, AssimpReadInfo* info, PlainModel* model);

// The same from size bytes; extension is ignored (it is always OBJ).
ReadStatus read_obj_plain_memory(const void* data, std::size_t size, const char* extension, AssimpReadInfo* info,
                                 PlainModel* model);
