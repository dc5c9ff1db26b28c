// A model a program holds in its own arrays (the library's qzm_mesh), seen
// without a copy. The arrays reader (readers/read_arrays.h) gives the rules
// by which it becomes a model; the seam takes it as a source.
#pragma once

#include <cstdint>

struct ArrayMesh {
  std::uint32_t vertex_count = 0;
  std::uint32_t face_count = 0;
  char up = 'z';                             // 'z' or 'y'
  const float* positions = nullptr;          // x, y, z per vertex
  const std::uint32_t* triangles = nullptr;  // a, b, c per face
  const float* texcoords = nullptr;          // u, v per corner, or null
  const std::uint32_t* smoothing = nullptr;  // a smoothing-group mask per face, or null
  const std::uint8_t* hard_edges = nullptr;  // a-b, b-c, c-a per face, nonzero when hard; or null
  double meters_per_unit = 1.0;
};
