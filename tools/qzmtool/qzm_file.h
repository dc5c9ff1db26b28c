// Reading QZM model files back, whole or damaged, and naming what is wrong
// with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint64_t QZM_HEADER_SIZE = 7;  // magic, flags, vertex count

// What a file holds, as far as it goes. Each section keeps only its complete
// records, so a short file gives shorter vectors than its counts say.
struct QzmFile {
  std::uint64_t size;         // bytes in the file
  unsigned char magic[3];     // valid for the first magic_bytes bytes
  int magic_bytes;            // 0 to 3
  bool has_flags;
  std::uint16_t flags;
  bool has_vertex_count;
  std::uint32_t vertex_count;
  bool has_face_count;        // the face count lies at 7 + 6V
  std::uint32_t face_count;
  bool texture_flag;          // flags has 0x0010: the texture section is expected
  std::uint64_t implied_size; // what the counts and flags imply; valid with has_face_count
  std::vector<std::int16_t> positions;       // x, y, z per vertex
  std::vector<std::uint16_t> faces;          // a, b, c per face
  std::vector<std::int16_t> face_normals;    // x, y, z per face, units of 1/256
  std::vector<std::int16_t> vertex_normals;  // x, y, z per vertex, units of 1/256
  std::vector<std::uint8_t> texcoords;       // u, v for corners a, b, c per face, units of 1/255
};

enum QzmReadStatus {
  QZM_READ_OK = 0,        // read as far as the file goes; faults are found apart
  QZM_READ_ERR_OPEN = 1,  // the file does not open or cannot be read
};

// Reads path (found as the converter finds its inputs) into *file.
QzmReadStatus qzm_read_file(const char* path, QzmFile* file);

// The size a file with these counts and flags has.
std::uint64_t qzm_implied_size(std::uint32_t vertex_count, std::uint32_t face_count,
                               bool texture_flag);

// One line per structural fault: wrong magic or flags, a short or long file,
// a face corner not below the vertex count. At most max_face_lines faces are
// named one by one; the rest are summed up in one more line. Empty for a
// valid file.
std::vector<std::string> qzm_file_faults(const QzmFile& file, std::size_t max_face_lines);

// Number of records among values (three components each) that are (0, 0, 0).
std::size_t qzm_zero_vectors(const std::vector<std::int16_t>& values);
