// What qzm's command line asks of one conversion.
#pragma once

#include <cstdint>

#include "convert/convert.h"  // InputFormat

constexpr int NAME_BUFFER_SIZE = 64;  // 63 characters and the NUL

struct Settings {
  char input_name[NAME_BUFFER_SIZE] = "";
  char output_name[NAME_BUFFER_SIZE] = "";
  // The output name as typed on the command line, for creating the file under
  // the case the user gave it; empty when the name was derived.
  char output_typed[NAME_BUFFER_SIZE] = "";
  InputFormat input_format = FORMAT_UNKNOWN;
  std::int32_t scale_factor = 1;
  int center_object = 0;
};
