// One table from status to console text, for qzm and for every caller that
// reports a conversion in qzm's words.
#include "app/messages.h"

#include <cstdio>  // std::snprintf

// Each status has its own case, so a value that matches none falls through to the read error after
// the switch.
const char* convert_status_message(ConvertStatus status) {
  switch (status) {
    case CONVERT_OK:
      return "";
    case CONVERT_ERR_OPEN:
      return "Error opening file";
    case CONVERT_ERR_READ:
      return "Error reading from file";
    case CONVERT_ERR_MEMORY:
      return "Not enough memory";
    case CONVERT_ERR_TOO_LARGE:
      return "Object has too many verticies or polygons";
    case CONVERT_ERR_MISSING_VERTEX:
      return "Object has faces that refer to missing vertices";
    case CONVERT_ERR_SAVE:
      // This is the raw template; format_status_message fills in the name.
      return "Error Saving [%s]";
    case CONVERT_WARN_NORMALS:
      return "Warning! Some polygon normals could not be calculated.";
    case CONVERT_WARN_CLIPPED:
      return "Warning! Some verticies were clipped to 16-bit range.";
    case CONVERT_ERR_SCALE_INVALID:
      return "Invalid numeric format on scaling parameter";
    case CONVERT_ERR_SCALE_TOO_LARGE:
      return "Scaling multiplication factor is too large";
    case CONVERT_ERR_FORMAT:
      return "File format could not be determined or file not found.";
  }
  return "Error reading from file";
}

void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size) {
  if (status == CONVERT_ERR_SAVE) {
    // The name goes in through a literal format. Any other message is passed as the argument of
    // "%s", so a '%' in it prints as it stands. snprintf cuts the text to size - 1 bytes.
    std::snprintf(text, size, "Error Saving [%s]", output_name);
  } else {
    std::snprintf(text, size, "%s", convert_status_message(status));
  }
}
