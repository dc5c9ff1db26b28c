// The optional libraries a conversion may use, as a table the caller passes
// in: other model formats through the import library, fitting and cache
// ordering through the mesh optimizer. A program gets the table of what it
// was built with from convert_libraries().
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geometry/mesh_optimize.h"
#include "readers/read_assimp.h"

struct ConvertLibraries {
  // Reads a file of another format into a plain model; null without the import library.
  ReadStatus (*import_file)(const char* path, AssimpReadInfo* info, PlainModel* model);
  // The same from bytes in memory, in the format an extension names.
  ReadStatus (*import_memory)(const void* data, std::size_t size, const char* extension, AssimpReadInfo* info,
                              PlainModel* model);
  // A forked worker's whole life: one import request from channel, its reply.
  int (*import_serve)(int channel);
  // The extensions it reads, lower case without the dot, sorted.
  std::vector<std::string> (*import_extensions)();
  // Simplifies and reorders; null without the mesh optimizer.
  FitReport (*fit)(PlainModel* model, std::size_t max_faces);
  OptimizeReport (*optimize)(PlainModel* model);
  // Reads OBJ with a reader of its own, from a file or from bytes; null
  // without it (OBJ is then the import library's).
  ReadStatus (*obj_file)(const char* path, AssimpReadInfo* info, PlainModel* model);
  ReadStatus (*obj_memory)(const void* data, std::size_t size, const char* extension, AssimpReadInfo* info,
                           PlainModel* model);
};

// What this program was built with (a table that never changes).
const ConvertLibraries* convert_libraries();
