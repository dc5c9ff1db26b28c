// One table from status to the words every front end reports it in.
#include "convert/convert_words.h"

#include <cstdio>  // std::snprintf

namespace {
struct StatusWords {
  ConvertStatus status;
  const char* message;  // qzm's console text
  const char* words;    // qzmtool's
};

constexpr StatusWords WORDS[] = {
    {CONVERT_OK, "", ""},
    {CONVERT_ERR_OPEN, "Error opening file", "cannot open the file"},
    {CONVERT_ERR_READ, "Error reading from file", "malformed or cut short"},
    {CONVERT_ERR_MEMORY, "Not enough memory", "not enough memory"},
    {CONVERT_ERR_TOO_LARGE, "Object has too many verticies or polygons", "too many vertices or faces"},
    {CONVERT_ERR_MISSING_VERTEX, "Object has faces that refer to missing vertices",
     "a face refers to a vertex its object does not have"},
    {CONVERT_ERR_SAVE, "Error Saving [%s]", "cannot write the output"},
    {CONVERT_WARN_NORMALS, "Warning! Some polygon normals could not be calculated.",
     "some polygon normals could not be calculated; they are written as zero"},
    {CONVERT_WARN_CLIPPED, "Warning! Some verticies were clipped to 16-bit range.",
     "some coordinates were clipped to the 16-bit range (-32767..32767)"},
    {CONVERT_ERR_SCALE_INVALID, "Invalid numeric format on scaling parameter",
     "Invalid numeric format on scaling parameter"},
    {CONVERT_ERR_SCALE_TOO_LARGE, "Scaling multiplication factor is too large",
     "Scaling multiplication factor is too large"},
    {CONVERT_ERR_FORMAT, "File format could not be determined or file not found.", "unknown format"},
    // qzm's driver would destroy the source model: it says it could not save
    {CONVERT_ERR_OVER_INPUT, "Error Saving [%s]", "the output would replace the input"},
    {CONVERT_ERR_NOT_REGULAR, "Error Saving [%s]", "not a regular file"},
    {CONVERT_ERR_NO_TRIANGLES, "Error reading from file", "no triangles in the file"},
};

const StatusWords* find(ConvertStatus status) {
  for (const StatusWords& entry : WORDS) {
    if (entry.status == status) return &entry;
  }
  return nullptr;
}
}  // namespace

const char* convert_status_message(ConvertStatus status) {
  const StatusWords* entry = find(status);
  return entry != nullptr ? entry->message : "Error reading from file";
}

const char* convert_status_words(ConvertStatus status) {
  const StatusWords* entry = find(status);
  return entry != nullptr ? entry->words : "malformed or cut short";
}

void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size) {
  const char* message = convert_status_message(status);
  // the only "%s" in the table names the output
  if (std::snprintf(text, size, message, output_name) < 0 && size > 0) text[0] = '\0';
}
