// Entry point of the qzm converter.
#include "app/command_line.h"
#include "app/driver.h"
#include "mesh/mesh_store.h"

int main(int argc, char** argv) {
  mesh_reset();
  parse_command_line(argc, argv);
  return run_conversion();
}
