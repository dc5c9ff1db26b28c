// The command line: banner, usage screen, options and file naming.
#pragma once

#include <cstdint>

#include "app/settings.h"

// Prints the banner, reads every argument and fills settings; ends the
// process for the usage screen and for bad arguments.
void parse_command_line(int argc, const char* const* argv, Settings* settings);

// Prints the usage screen and ends the process with exit status 0.
[[noreturn]] void print_usage();

// Completes an input name without extension by trying ".3DS", then ".ASC".
void probe_input_format(Settings* settings);
