// Fuzzes the 3DS chunk reader: any bytes end in READ_OK with a consistent
// store, or in READ_ERR_READ; and the same chunks read at another offset, past
// the input buffer's edge, give the same result (for every fourth size).
#include "fuzz_common.h"
#include "readers/read_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MeshStore store;
  const std::string path = fuzz_write_input("IN.3DS", data, size);
  int has_texture_coords = -1;
  const ReadStatus status = read_3ds_file(path.c_str(), &store, &has_texture_coords);
  FUZZ_CHECK(status == READ_OK || status == READ_ERR_READ);
  FUZZ_CHECK(has_texture_coords == 0 || has_texture_coords == 1);
  if (status == READ_OK) {
    const StoreTotals totals = fuzz_check_store(store, false);
    // the walk only moves forward and each entry lies inside its own chunk,
    // so the store cannot hold more than the file does
    FUZZ_CHECK(12 * totals.vertices + 8 * totals.faces + 8 * totals.texcoords <= static_cast<std::int64_t>(size));
    if (totals.texcoords > 0) FUZZ_CHECK(has_texture_coords == 1);
  }
  if (!fuzz_read_padded(size, 4)) return 0;
  const std::vector<std::string> image = fuzz_store_image(store);

  // behind one skipped chunk (id 0x0001) that fills the buffer nearly to its end
  const std::size_t pad = fuzz_padding_size(data, size);
  std::string padding(pad, '\0');
  padding[0] = 0x01;
  for (int i = 0; i < 4; ++i) padding[2 + i] = static_cast<char>((pad >> (8 * i)) & 0xFF);
  MeshStore padded_store;
  const std::string padded = fuzz_write_padded("PAD.3DS", padding, data, size);
  int padded_flag = -1;
  FUZZ_CHECK(read_3ds_file(padded.c_str(), &padded_store, &padded_flag) == status);
  FUZZ_CHECK(padded_flag == has_texture_coords);
  FUZZ_CHECK(fuzz_store_image(padded_store) == image);
  return 0;
}
