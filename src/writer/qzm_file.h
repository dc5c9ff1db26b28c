// Reading QZM model files back, whole or damaged, and naming what is wrong
// with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writer/qzm_format.h"

// What a file holds, as far as it goes. Each section keeps only its complete
// records, so a short file gives shorter vectors than its counts say.
struct QzmFile {
  std::uint64_t size;      // bytes in the file
  unsigned char magic[3];  // valid for the first magic_bytes bytes
  int magic_bytes;         // 0 to 3
  bool has_flags;
  std::uint16_t flags;
  bool has_vertex_count;
  std::uint32_t vertex_count;
  bool has_face_count;  // the face count lies at 7 + 6V
  std::uint32_t face_count;
  bool texture_flag;                         // flags has 0x0010: the texture section is expected
  std::uint64_t implied_size;                // what the counts and flags imply; valid with has_face_count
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

// Decodes a file of size bytes whose first available bytes are at data
// (available may be less than size: bytes past the largest file any counts
// describe are never needed). Reads nothing past data + available.
void qzm_decode(const unsigned char* data, std::size_t available, std::uint64_t size, QzmFile* file);

enum QzmFaultKind {
  QZM_FAULT_MAGIC = 1,       // the first three bytes are not "QZM"
  QZM_FAULT_FLAGS = 2,       // flags neither 0x000F nor 0x001F
  QZM_FAULT_SHORT = 3,       // fewer bytes than the counts imply
  QZM_FAULT_LONG = 4,        // more bytes than the counts imply
  QZM_FAULT_FACE_INDEX = 5,  // a face corner not below the vertex count
};

struct QzmFault {
  QzmFaultKind kind;
  std::string text;
};

// One fault per line, in the order above: wrong magic or flags, a short or
// long file, a face corner not below the vertex count. At most max_face_lines
// faces are named one by one; the rest are summed up in one more line. Empty
// for a valid file.
std::vector<QzmFault> qzm_file_faults(const QzmFile& file, std::size_t max_face_lines);

// Number of records among values (three components each) that are (0, 0, 0).
std::size_t qzm_zero_vectors(const std::vector<std::int16_t>& values);
