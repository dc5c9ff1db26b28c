// Fuzzes the ASC text reader: any bytes end in READ_OK with a consistent
// store, or in READ_ERR_READ; and the same text read behind padding, past the
// input buffer's edge, gives the same result (for every 32nd size).
#include <algorithm>
#include <cerrno>

#include "fuzz_common.h"
#include "readers/read_asc.h"

// Filler lines and then an empty object, so that the input's first line is
// still the first read of a header scan.
static std::string asc_padding(std::size_t size) {
  const std::string header = "Tri-mesh, Vertices: 0 Faces: 0\n";
  std::string padding;
  while (padding.size() + header.size() < size) {
    const std::size_t line = std::min<std::size_t>(size - header.size() - padding.size(), 100);
    padding.append(line - 1, 'x');
    padding += '\n';
  }
  return padding + header;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MeshStore store;
  const std::string path = fuzz_write_input("IN.ASC", data, size);
  int has_texture_coords = 0;
  errno = 0;  // a range error left by the last input would hide one in this
  const ReadStatus status = read_asc_file(path.c_str(), &store, &has_texture_coords);
  FUZZ_CHECK(status == READ_OK || status == READ_ERR_READ);
  if (status == READ_OK) {
    const StoreTotals totals = fuzz_check_store(store, true);
    // each vertex or face needs its own tag text ("Face 0:" is the shortest),
    // so counts in the header cannot make the store outgrow the file
    FUZZ_CHECK(7 * (totals.vertices + totals.faces) <= static_cast<std::int64_t>(size));
    FUZZ_CHECK(has_texture_coords == (totals.texcoords > 0 ? 1 : 0));
  }
  // reading the padding costs a line read per 100 bytes: only now and then
  if (!fuzz_read_padded(size, 32)) return 0;
  std::vector<std::string> image = fuzz_store_image(store);

  MeshStore padded_store;
  const std::string padded = fuzz_write_padded("PAD.ASC", asc_padding(fuzz_padding_size(data, size)), data, size);
  int padded_flag = 0;
  errno = 0;
  FUZZ_CHECK(read_asc_file(padded.c_str(), &padded_store, &padded_flag) == status);
  FUZZ_CHECK(padded_flag == has_texture_coords);
  std::vector<std::string> padded_image = fuzz_store_image(padded_store);
  FUZZ_CHECK(!padded_image.empty());
  padded_image.pop_back();  // the padding's own empty object, read first
  FUZZ_CHECK(padded_image == image);
  return 0;
}
