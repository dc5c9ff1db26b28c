// Results of the input readers.
#pragma once

#include "mesh/mesh_store.h"

enum ReadStatus {
  READ_OK = 0,
  READ_ERR_OPEN = 1,    // the input did not open
  READ_ERR_READ = 2,    // it opened but did not hold what the reader expected
  READ_ERR_MEMORY = 3,  // the store could not grow
};

// A reader's status for the result of a store operation.
inline ReadStatus read_status_of_store(int mesh_result) {
  if (mesh_result == MESH_OK) return READ_OK;
  return mesh_result == MESH_ERR_MEMORY ? READ_ERR_MEMORY : READ_ERR_READ;
}
