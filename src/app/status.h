// Results of the input readers.
#pragma once

enum ReadStatus {
  READ_OK = 0,
  READ_ERR_OPEN = 1,    // the input did not open
  READ_ERR_READ = 2,    // it opened but did not hold what the reader expected
  READ_ERR_MEMORY = 3,  // the store could not grow
};
