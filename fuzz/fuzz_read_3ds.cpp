// Fuzzes the 3DS chunk reader: any bytes end in READ_OK with a consistent
// store, or in READ_ERR_READ.
#include "fuzz_common.h"
#include "readers/read_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mesh_reset();  // gives back the previous input's model
  const std::string path = fuzz_write_input("IN.3DS", data, size);
  int has_texture_coords = -1;
  const ReadStatus status = read_3ds_file(path.c_str(), &has_texture_coords);
  FUZZ_CHECK(status == READ_OK || status == READ_ERR_READ);
  FUZZ_CHECK(has_texture_coords == 0 || has_texture_coords == 1);
  if (status != READ_OK) return 0;
  const StoreTotals totals = fuzz_check_store(false);
  // the walk only moves forward and each entry lies inside its own chunk, so
  // the store cannot hold more than the file does
  FUZZ_CHECK(12 * totals.vertices + 8 * totals.faces + 8 * totals.texcoords <=
             static_cast<std::int64_t>(size));
  if (totals.texcoords > 0) FUZZ_CHECK(has_texture_coords == 1);
  return 0;
}
