// Fuzzes the whole conversion, input bytes to output bytes. The first three
// bytes choose the options: bit 0 of byte 0 the format (ASC when set), bit 1
// centering, bit 2 whether bytes 1-2 (a little-endian 16-bit value) pick a
// scale from FUZZ_SCALES or are the scale itself. The rest is the input file.
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "convert/convert.h"
#include "fuzz_common.h"
#include "mesh/mesh_store.h"

static std::vector<unsigned char> read_all(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(file != nullptr);
  unsigned char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

static bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Only the input and the output may be left: no temporary file.
static void check_no_leftovers() {
  DIR* dir = opendir(fuzz_dir().c_str());
  FUZZ_CHECK(dir != nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    FUZZ_CHECK(name == "." || name == ".." || name == "IN.3DS" || name == "IN.ASC" || name == "OUT.QZM");
  }
  closedir(dir);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool asc = (data[0] & 1) != 0;
  const bool center = (data[0] & 2) != 0;
  const std::uint32_t pick = data[1] | (data[2] << 8);
  std::int32_t scale;
  if (data[0] & 4) {
    scale = FUZZ_SCALES[pick % std::size(FUZZ_SCALES)];
  } else {
    scale = pick >= 0x8000 ? static_cast<std::int32_t>(pick) - 0x10000 : static_cast<std::int32_t>(pick);
  }

  const std::string input = fuzz_write_input(asc ? "IN.ASC" : "IN.3DS", data + 3, size - 3);
  const std::string output = fuzz_dir() + "/OUT.QZM";
  std::remove(output.c_str());

  // as qzm converts
  ConvertRequest request;
  request.path = input.c_str();
  request.format = asc ? FORMAT_ASC : FORMAT_3DS;
  request.dos_names = true;
  request.options.center = center;
  request.options.scale = scale;
  MeshStore store;  // the converted model, to check the file against
  ConvertSink sink;
  sink.path = output.c_str();
  sink.store = &store;
  ConvertResult result;
  errno = 0;  // a range error left by the last input would hide one in this
  const ConvertStatus status = convert_run(request, sink, &result);
  FUZZ_CHECK(status == CONVERT_OK || status == CONVERT_ERR_READ || status == CONVERT_ERR_TOO_LARGE ||
             status == CONVERT_ERR_MISSING_VERTEX || status == CONVERT_ERR_SAVE);
  if (status == CONVERT_OK) {
    FUZZ_CHECK(result.vertices == static_cast<std::uint32_t>(mesh_total_vertices(&store)));
    FUZZ_CHECK(result.faces == static_cast<std::uint32_t>(mesh_total_faces(&store)));
    const std::vector<unsigned char> written = read_all(output);
    fuzz_check_qzm_bytes(written, store, result.has_texture_coords);
    // the in-memory result is the same file
    std::vector<unsigned char> bytes;
    ConvertSink memory;
    memory.bytes = &bytes;
    ConvertResult again;
    errno = 0;
    FUZZ_CHECK(convert_run(request, memory, &again) == CONVERT_OK);
    FUZZ_CHECK(again.warnings == result.warnings);
    FUZZ_CHECK(bytes == written);
  } else {
    FUZZ_CHECK(!exists(output));
  }
  check_no_leftovers();
  return 0;
}
