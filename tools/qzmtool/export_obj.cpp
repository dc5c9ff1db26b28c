// qzmtool export: writes v, vn, vt and f lines from a QZM file.
#include "export_obj.h"

#include <cstdio>  // std::fopen, std::fprintf, std::remove

#include "model_input.h"
#include "output_file.h"
#include "output_text.h"
#include "writer/qzm_file.h"

// n / 256 ends within 13 digits, so 17 significant digits print it exactly
// and without noise; bytes / 255 only needs single precision.
static void write_obj(std::FILE* out, const char* qzm_path, const QzmFile& file) {
  // positions holds three coordinates per vertex, and faces holds three vertex indices per face.
  const std::size_t v = file.positions.size() / 3;
  const std::size_t f = file.faces.size() / 3;
  std::fprintf(out, "# qzmtool export of %s\n", qzm_path);
  std::fprintf(out, "# %zu vertices, %zu faces%s\n", v, f, file.texture_flag ? ", texture coordinates" : "");
  for (std::size_t i = 0; i < v; ++i) {
    // Positions are written as the stored integers, without any scale applied.
    std::fprintf(out, "v %d %d %d\n", file.positions[3 * i], file.positions[3 * i + 1], file.positions[3 * i + 2]);
  }
  for (std::size_t i = 0; i < v; ++i) {
    // Example: a stored 181 prints as 0.70703125, exactly.
    std::fprintf(out, "vn %.17g %.17g %.17g\n", file.vertex_normals[3 * i] / 256.0,
                 file.vertex_normals[3 * i + 1] / 256.0, file.vertex_normals[3 * i + 2] / 256.0);
  }
  if (file.texture_flag) {
    // Texture bytes belong to face corners rather than to vertices, so there are 3 * f vt lines,
    // in corner order.
    for (std::size_t i = 0; i < 3 * f; ++i) {
      std::fprintf(out, "vt %.9g %.9g\n", file.texcoords[2 * i] / 255.0, file.texcoords[2 * i + 1] / 255.0);
    }
  }
  for (std::size_t i = 0; i < f; ++i) {
    std::fprintf(out, "f");
    for (std::size_t k = 0; k < 3; ++k) {
      // The same index serves both v and vn, since there is one normal per vertex.
      const unsigned vertex = file.faces[3 * i + k] + 1u;  // OBJ counts from 1
      if (file.texture_flag) {
        // The vt index is the corner's running number: for example, face 0's third corner uses vt
        // 3.
        std::fprintf(out, " %u/%zu/%u", vertex, 3 * i + k + 1, vertex);
      } else {
        std::fprintf(out, " %u//%u", vertex, vertex);
      }
    }
    std::fprintf(out, "\n");
  }
}

int export_command(const char* qzm_path, const char* obj_path) {
  QzmFile file;
  if (qzm_read_file(qzm_path, &file) != QZM_READ_OK) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(cannot_read(qzm_path, qzm_path)).c_str());
    return 1;
  }
  // An invalid file is refused before the output is opened, so nothing is written for it.
  if (!qzm_file_faults(file, 0).empty()) {
    std::fprintf(stderr, "qzmtool: %s is not a valid QZM file (see qzmtool info)\n", line_text(qzm_path).c_str());
    return 1;
  }
  const std::string failure =
      write_output_file(obj_path, qzm_path, [&](std::FILE* out) { write_obj(out, qzm_path, file); });
  if (!failure.empty()) {
    std::fprintf(stderr, "qzmtool: %s\n", line_text(failure).c_str());
    return 1;
  }
  return 0;
}
