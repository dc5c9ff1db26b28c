// Fuzzes the ASC text reader: any bytes end in READ_OK with a consistent
// store, or in READ_ERR_READ.
#include "fuzz_common.h"
#include "readers/read_asc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mesh_reset();  // gives back the previous input's model
  const std::string path = fuzz_write_input("IN.ASC", data, size);
  int has_texture_coords = 0;
  const ReadStatus status = read_asc_file(path.c_str(), &has_texture_coords);
  FUZZ_CHECK(status == READ_OK || status == READ_ERR_READ);
  if (status != READ_OK) return 0;
  const StoreTotals totals = fuzz_check_store(true);
  // each vertex or face needs its own tag text ("Face 0:" is the shortest),
  // so counts in the header cannot make the store outgrow the file
  FUZZ_CHECK(7 * (totals.vertices + totals.faces) <= static_cast<std::int64_t>(size));
  FUZZ_CHECK(has_texture_coords == (totals.texcoords > 0 ? 1 : 0));
  return 0;
}
