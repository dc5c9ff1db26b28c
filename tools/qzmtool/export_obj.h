// qzmtool export: a QZM file as a Wavefront OBJ file.
#pragma once

// Writes the valid QZM file qzm_path to obj_path: positions, the stored
// vertex normals (/ 256) and, with texture bytes, one texture coordinate per
// face corner (/ 255). Returns the exit status: 0, or 1 with a message on
// standard error when the input is not a valid QZM file or the output fails.
int export_command(const char* qzm_path, const char* obj_path);
