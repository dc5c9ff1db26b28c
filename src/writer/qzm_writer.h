// The QZM model file writer: the whole store, one section after another.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/real_convert.h"
#include "writer/qzm_format.h"

struct MeshStore;

// Faces with an area in the source, and those of them that lose it on the
// 16-bit grid: the writer counts them from the positions it quantizes anyway.
struct GridFigures {
  std::uint64_t faces_with_area = 0;
  std::uint64_t faces_lost_area = 0;
};

enum SaveStatus {
  SAVE_OK = 0,
  SAVE_ERR_OPEN = 1,         // the output could not be opened or created; nothing was written
  SAVE_CLIPPED = 2,          // written completely; some coordinate was clipped
  SAVE_ERR_WRITE = 3,        // a write, flush, close or rename failed; the output is untouched
  SAVE_ERR_NOT_REGULAR = 4,  // the output is a pipe, socket or device; nothing was written
};

// Writes the whole of store to path: into a temporary file beside the output,
// renamed over it once every byte is written and the file closed without
// error. Positions are multiplied by scale, normals by normal_scale.
// The path is found as qzm finds names when dos_names is set (a pipe or
// device is then written in place), else used exactly as given (a pipe or
// device is refused: SAVE_ERR_NOT_REGULAR). *error, when given, receives the
// errno of a failure. *grid, when given, receives the grid figures once the
// sections are encoded (whether or not the file is then committed).
SaveStatus write_model_file(const MeshStore& store, const char* path, std::int32_t scale, std::int32_t normal_scale,
                            int has_texture_coords, bool dos_names = true, int* error = nullptr,
                            GridFigures* grid = nullptr);

// The same bytes appended to *bytes; SAVE_OK or SAVE_CLIPPED.
SaveStatus write_model_bytes(const MeshStore& store, std::vector<unsigned char>* bytes, std::int32_t scale,
                             std::int32_t normal_scale, int has_texture_coords, GridFigures* grid = nullptr);

// The grid figures alone, for a store that is not written.
GridFigures measure_grid_figures(const MeshStore& store, std::int32_t scale);

// One position component by the position rule; *clipped becomes 1 when it lay
// outside -32767..32767 (the lower limit tested in double precision, the upper
// one after rounding to single precision).
// Inline: the writer and the grid figures apply it to every coordinate.
inline std::int16_t position_value(float coordinate, std::int32_t scale, int* clipped) {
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
