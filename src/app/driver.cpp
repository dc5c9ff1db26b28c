// The conversion driver: load, check, normals, centering, save, report.
#include "app/driver.h"

#include <cstdio>   // std::printf, std::fflush
#include <cstdlib>  // std::exit

#include "app/settings.h"
#include "app/status.h"
#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "readers/read_3ds.h"
#include "readers/read_asc.h"
#include "writer/qzm_writer.h"

void fatal_error(const char* message) {
  std::printf("%s\n", message);
  std::exit(1);  // scripts must be able to tell failure from success
}

int check_model_limits() {
  return mesh_total_vertices() < MODEL_COUNT_LIMIT && mesh_total_faces() < MODEL_COUNT_LIMIT;
}

const char* read_status_message(ReadStatus status) {
  switch (status) {
    case READ_OK:
      return "";
    case READ_ERR_OPEN:
      return "Error opening file";
    case READ_ERR_READ:
      break;
    case READ_ERR_MEMORY:
      return "Not enough memory";
  }
  return "Error reading from file";
}

int run_conversion() {
  std::printf("Loading [%s]\n", input_name);
  const ReadStatus status = input_format == FORMAT_3DS
                                ? read_3ds_file(input_name, &has_texture_coords)
                                : read_asc_file(input_name, &has_texture_coords);
  if (status != READ_OK) fatal_error(read_status_message(status));
  if (!check_model_limits()) fatal_error("Object has too many verticies or polygons");
  // a corner past its object's vertices would index another object's vertex
  if (!mesh_faces_in_range()) fatal_error("Object has faces that refer to missing vertices");

  std::printf("Calculating Normals [This could take some time]\n");
  if (compute_all_normals(1)) std::printf("Warning! Some polygon normals could not be calculated.\n");
  center_model(center_object);

  std::printf("Saving  [%s]\n", output_name);
  switch (write_model_file(output_name, scale_factor, NORMAL_SCALE, has_texture_coords)) {
    case SAVE_OK:
      return 0;
    case SAVE_CLIPPED:
      std::printf("Warning! Some verticies were clipped to 16-bit range.\n");
      return 0;
    case SAVE_ERR_OPEN:
    case SAVE_ERR_WRITE:
      break;
  }
  std::printf("Error Saving [%s]\n", output_name);
  return 1;
}
