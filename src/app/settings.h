// Settings shared by every step of a conversion, filled from the command line.
#pragma once

#include <cstdint>

constexpr int NAME_BUFFER_SIZE = 64;  // 63 characters and the NUL

enum InputFormat : std::uint8_t {
  FORMAT_3DS = 0,
  FORMAT_ASC = 1,
  FORMAT_UNKNOWN = 255,
};

extern char input_name[NAME_BUFFER_SIZE];
extern char output_name[NAME_BUFFER_SIZE];
extern InputFormat input_format;
extern std::int32_t scale_factor;
extern int center_object;
extern int has_texture_coords;
