// Entry point of the qzm converter.
#include "app/command_line.h"
#include "app/driver.h"
#include "mesh/mesh_store.h"
#include "platform/file_replace.h"

int main(int argc, char** argv) {
  replace_remove_on_signals();  // an interrupted save leaves no temporary file
  mesh_reset();
  parse_command_line(argc, argv);
  return run_conversion();
}
