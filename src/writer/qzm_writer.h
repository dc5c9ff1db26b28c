// The QZM model file: magic "QZM", flags, then vertex count and positions,
// face count and faces, face normals, vertex normals and, when flagged,
// texture bytes per face corner. Little-endian throughout.
#pragma once

#include <cstdint>
#include <cstdio>

enum SaveStatus {
  SAVE_OK = 0,
  SAVE_ERR_OPEN = 1,   // the output could not be opened or created; nothing was written
  SAVE_CLIPPED = 2,    // written completely; some coordinate was clipped
  SAVE_ERR_WRITE = 3,  // a write, flush, close or rename failed; the output is untouched
};

constexpr std::int32_t COORD_LIMIT = 32767;
constexpr std::int32_t NORMAL_SCALE = 256;
constexpr float TEXCOORD_SCALE = 255.0f;
constexpr std::uint16_t QZM_FLAGS = 0x000F;
constexpr std::uint16_t QZM_FLAG_TEXCOORDS = 0x0010;

// Writes the whole store to path: into a temporary file beside the output,
// renamed over it once every byte is written and the file closed without
// error. Positions are multiplied by scale, normals by normal_scale.
SaveStatus write_model_file(const char* path, std::int32_t scale, std::int32_t normal_scale,
                            int has_texture_coords);

// One position component by the position rule; *clipped becomes 1 when it lay
// outside -32767..32767 (the lower limit tested in double precision, the upper
// one after rounding to single precision).
std::int16_t position_value(float coordinate, std::int32_t scale, int* clipped);

// The sections, appended to stream in file order; each walks object_list.
// Write failures show in the stream's error indicator.
int write_vertex_section(std::FILE* stream, std::int32_t scale);  // 1 if clipped
int write_face_section(std::FILE* stream);
int write_face_normal_section(std::FILE* stream, std::int32_t normal_scale);
int write_vertex_normal_section(std::FILE* stream, std::int32_t normal_scale);
int write_texcoord_section(std::FILE* stream);
