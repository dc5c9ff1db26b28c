// The console text of every conversion status.
#pragma once

#include <cstddef>

#include "convert/convert.h"

// The message for status ("" for CONVERT_OK). The one for CONVERT_ERR_SAVE
// names the output through a "%s".
const char* convert_status_message(ConvertStatus status);

// The message with the output's name filled in, cut to fit size bytes.
void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size);
