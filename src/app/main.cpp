// Entry point of the qzm converter.
#include "app/command_line.h"
#include "app/driver.h"
#include "platform/file_replace.h"

int main(int argc, char** argv) {
  replace_remove_on_signals();  // an interrupted save leaves no temporary file
  Settings settings;
  parse_command_line(argc, argv, &settings);
  return run_conversion(settings);
}
