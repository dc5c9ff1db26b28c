// qzmtool export: a QZM file as glTF, GLB, OBJ, STL or PLY, written by the
// import library's own exporter.
#pragma once

#include <cstdint>

// Writes the valid QZM file qzm_path to out_path in the format out_path's
// extension names: positions divided by scale (convert's --scale N gives
// meters back), turned to the format's up axis; the stored vertex normals;
// the texture pairs, with a vertex copied where its corners' pairs differ.
// Returns the exit status: 0; 1 with a message on standard error when the
// input is not a valid QZM file or an output fails; 2 (a usage error) for
// an extension it does not write, before anything is read or written.
int export_command(const char* qzm_path, const char* out_path, std::int32_t scale);
