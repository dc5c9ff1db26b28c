// Settings shared by every step of a conversion.
#include "app/settings.h"

char input_name[NAME_BUFFER_SIZE] = "";
char output_name[NAME_BUFFER_SIZE] = "";
char output_typed[NAME_BUFFER_SIZE] = "";
InputFormat input_format = FORMAT_UNKNOWN;
std::int32_t scale_factor = 1;
int center_object = 0;
int has_texture_coords = 0;
