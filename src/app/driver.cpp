// The conversion driver: the conversion runs, and its result is printed in
// the order of its steps.
#include "app/driver.h"

#include <cstdio>   // std::printf
#include <cstdlib>  // std::exit

#include "convert/convert.h"
#include "convert/convert_words.h"

void fatal_error(const char* message) {
  std::printf("%s\n", message);
  std::exit(1);  // scripts must be able to tell failure from success
}

static void print_status(ConvertStatus status, const Settings& settings) {
  char text[160];
  format_status_message(status, settings.output_name, text, sizeof text);
  std::printf("%s\n", text);
}

static bool failed_to_save(ConvertStatus status) {
  return status == CONVERT_ERR_SAVE || status == CONVERT_ERR_OVER_INPUT || status == CONVERT_ERR_NOT_REGULAR;
}

int run_conversion(const Settings& settings) {
  ConvertRequest request;
  request.path = settings.input_name;
  request.format = settings.input_format;
  request.dos_names = true;
  request.options.center = settings.center_object != 0;
  request.options.scale = settings.scale_factor;
  ConvertSink sink;
  // a name given on the command line creates its file as typed, so build
  // tools find the file they named; the console shows it upper-cased
  sink.path = settings.output_typed[0] != '\0' ? settings.output_typed : settings.output_name;
  ConvertResult result;
  const ConvertStatus status = convert_run(request, sink, &result);

  std::printf("Loading [%s]\n", settings.input_name);
  // every failure but the save's is the load's: the later steps cannot fail
  if (status != CONVERT_OK && !failed_to_save(status)) fatal_error(convert_status_message(status));
  std::printf("Calculating Normals [This could take some time]\n");
  int number = 0;
  for (const ObjectCounts& object : result.objects) {
    std::printf("Object  [%d] Polygon Normals [%d]\n", number, object.faces);
    std::printf("Object  [%d] Vertex  Normals [%d]\n", number, object.vertices);
    ++number;
  }
  if (result.warnings & CONVERT_WARNED_NORMALS) print_status(CONVERT_WARN_NORMALS, settings);
  std::printf("Saving  [%s]\n", settings.output_name);
  if (failed_to_save(status)) {
    print_status(status, settings);
    return 1;
  }
  if (result.warnings & CONVERT_WARNED_CLIPPED) print_status(CONVERT_WARN_CLIPPED, settings);
  return 0;
}
