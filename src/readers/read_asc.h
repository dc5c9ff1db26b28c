// Reader for the 3D Studio ASCII scene export (.ASC).
#pragma once

#include "platform/file_names.h"
#include "readers/read_status.h"

struct MeshStore;

constexpr int LINE_BUFFER_SIZE = 128;
constexpr int SCAN_READ_SIZE = 80;

// The number after the first occurrence of label in line. *found becomes 0
// (and the result 0.0) when the label is missing, or when the number converts
// to zero with a range error and *range_error_seen is false; otherwise 1. A
// range error sets *range_error_seen, which the reader keeps for the whole
// file: an earlier range error hides the later ones. A label with no number
// behind it gives 0.0 and succeeds. errno is neither read nor changed.
float asc_find_value(const char* label, const char* line, bool* range_error_seen, int* found);

// Reads path forward into store, line by line: one object per "Tri-mesh" header, then its
// "Vertex %d:" and "Face %d:" lines. An object takes its name from the last
// "Named object:" line between the previous object and its header. *has_texture_coords is set to 1 whenever a
// texture pair is stored, never cleared. Returns READ_OK at the end of input
// while looking for a header; READ_ERR_OPEN when the file does not open;
// READ_ERR_READ for a missing count, tag or label; READ_ERR_MEMORY when the
// store cannot grow. rule says how path finds its file.
ReadStatus read_asc_file(const char* path, MeshStore* store, int* has_texture_coords, PathRule rule = PATH_DOS);
