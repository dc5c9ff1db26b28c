// qzmtool info: what a QZM file or a converter input holds.
#pragma once

#include "convert/convert.h"
#include "model_input.h"

// Prints the report on input (read with options) to standard output, as text
// or as one JSON object. Returns the exit status: 0 for a valid QZM file or
// an input that converts, 1 otherwise (also when the file does not open).
int info_command(const ToolInput& input, const ConvertOptions& options, bool json);
