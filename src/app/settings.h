// Settings shared by every step of a conversion, filled from the command line.
#pragma once

#include <cstdint>

#include "convert/convert.h"  // InputFormat

constexpr int NAME_BUFFER_SIZE = 64;  // 63 characters and the NUL

extern char input_name[NAME_BUFFER_SIZE];
extern char output_name[NAME_BUFFER_SIZE];
// The output name as typed on the command line, for creating the file under
// the case the user gave it; empty when the name was derived.
extern char output_typed[NAME_BUFFER_SIZE];
extern InputFormat input_format;
extern std::int32_t scale_factor;
extern int center_object;
extern int has_texture_coords;
