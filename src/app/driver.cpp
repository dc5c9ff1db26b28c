// The conversion driver: the steps in their fixed order, each status printed.
#include "app/driver.h"

#include <cstdio>   // std::printf
#include <cstdlib>  // std::exit
#include <string>

#include "app/messages.h"
#include "app/settings.h"
#include "convert/convert.h"
#include "platform/file_names.h"
#include "platform/file_replace.h"

void fatal_error(const char* message) {
  std::printf("%s\n", message);
  std::exit(1);  // scripts must be able to tell failure from success
}

// Whether saving to path would write over the model being converted.
static bool output_is_input(const char* path) {
  std::string input;
  return platform_find_file(input_name, &input) &&
         replace_would_overwrite(input.c_str(), platform_output_path(path).c_str());
}

static void print_status(ConvertStatus status) {
  char text[160];
  format_status_message(status, output_name, text, sizeof text);
  std::printf("%s\n", text);
}

int run_conversion() {
  std::printf("Loading [%s]\n", input_name);
  const ConvertStatus loaded = convert_load(input_name, input_format, &has_texture_coords);
  if (loaded != CONVERT_OK) fatal_error(convert_status_message(loaded));

  std::printf("Calculating Normals [This could take some time]\n");
  const ConvertStatus normals = convert_normals(1);
  if (normals != CONVERT_OK) print_status(normals);
  convert_center(center_object);

  std::printf("Saving  [%s]\n", output_name);
  // a name given on the command line creates its file as typed, so build
  // tools find the file they named; the console shows it upper-cased
  const char* path = output_typed[0] != '\0' ? output_typed : output_name;
  if (output_is_input(path)) {
    // the source model must survive a command line that names it twice
    print_status(CONVERT_ERR_SAVE);
    return 1;
  }
  const ConvertStatus saved = convert_save(path, scale_factor, has_texture_coords);
  if (saved != CONVERT_OK) print_status(saved);
  return saved == CONVERT_ERR_SAVE ? 1 : 0;
}
