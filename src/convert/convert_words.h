// The words of every conversion status: qzm's console text, and the lower
// case words of qzmtool's one-line reports. One table serves every front end.
#pragma once

#include <cstddef>

#include "convert/convert.h"

// qzm's message for status ("" for CONVERT_OK). The one for CONVERT_ERR_SAVE
// and CONVERT_ERR_OVER_INPUT names the output through a "%s".
const char* convert_status_message(ConvertStatus status);

// The message with the output's name filled in, cut to fit size bytes.
void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size);

// qzmtool's words for status: "cannot open the file", "malformed or cut
// short", ... ("" for CONVERT_OK). A caller adds what only it knows (the
// limit, the counts, the file).
const char* convert_status_words(ConvertStatus status);

#include <string>
#include <vector>

// A conversion's result in qzmtool's words: the error (empty when it
// succeeded), one warning or note per line, in the order qzmtool prints them.
struct ConvertWords {
  std::string error;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};
void convert_result_words(const ConvertRequest& request, const ConvertResult& result, ConvertWords* words);
