// The command line: banner, usage screen, options and file naming.
#pragma once

#include <cstdint>

#include "convert/convert.h"  // MAX_SCALE_FACTOR

// Prints the banner, reads every argument and fills the shared settings;
// ends the process for the usage screen and for bad arguments.
void parse_command_line(int argc, const char* const* argv);

// Prints the usage screen and ends the process with exit status 0.
[[noreturn]] void print_usage();

// Completes an input name without extension by trying ".3DS", then ".ASC".
void probe_input_format();

// The decimal integer at the start of text as the S option reads it: leading
// white space, one optional sign, digits up to the first non-digit; 0 when
// there are none. Saturates at the limits of a signed 32-bit integer.
std::int32_t parse_scale_number(const char* text);
