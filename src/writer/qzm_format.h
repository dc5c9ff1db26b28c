// The QZM model file: magic "QZM", flags, then vertex count and positions,
// face count and faces, face normals, vertex normals and, when flagged,
// texture bytes per face corner. Little-endian, no padding.
#pragma once

#include <cstdint>

constexpr unsigned char QZM_MAGIC[3] = {'Q', 'Z', 'M'};
constexpr std::uint16_t QZM_FLAGS = 0x000F;
constexpr std::uint16_t QZM_FLAG_TEXCOORDS = 0x0010;
constexpr std::uint16_t QZM_FLAGS_TEXTURED = QZM_FLAGS | QZM_FLAG_TEXCOORDS;

constexpr std::uint64_t QZM_HEADER_SIZE = 7;  // magic, flags, vertex count
constexpr std::int32_t COORD_LIMIT = 32767;   // positions lie in -32767..32767
constexpr std::int32_t NORMAL_SCALE = 256;    // normals in units of 1/256
constexpr float TEXCOORD_SCALE = 255.0f;      // texture coordinates in units of 1/255

// The size of a file with these counts: 9 + 12V + 12F, or 9 + 12V + 18F with
// texture coordinates.
constexpr std::uint64_t qzm_file_size(std::uint32_t vertex_count, std::uint32_t face_count, bool texture_flag) {
  return 9 + 12 * std::uint64_t{vertex_count} + (texture_flag ? 18 : 12) * std::uint64_t{face_count};
}

// The largest file any pair of 16-bit counts can describe.
constexpr std::uint64_t QZM_LARGEST_FILE_SIZE = qzm_file_size(65535, 65535, true);
