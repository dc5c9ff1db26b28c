// Shared pieces for the command-line, driver and file-name end-to-end tests.
#include "support/cli_runs.h"

#include <algorithm>
#include <filesystem>

BuildObject triangle_object(const std::string& name) {
  return BuildObject{name, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}};
}

static void put_i16(Bytes& out, int value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

Bytes triangle_qzm(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::int16_t x0, std::int16_t y0) {
  Bytes out = hex_bytes("51 5A 4D 0F 00 03 00");
  for (int v : {int{x0}, int{y0}, 0, int{x1}, int{y1}, 0, int{x2}, int{y2}, 0}) put_i16(out, v);
  for (int v : {1, 0, 1, 2}) put_i16(out, v);  // face count, then the face
  for (int i = 0; i < 4; ++i) {                // face normal, three vertex normals
    for (int v : {0, 0, 256}) put_i16(out, v);
  }
  return out;
}

Bytes triangle_qzm_scaled(std::int16_t s) { return triangle_qzm(s, 0, 0, s); }

void make_inputs(const ScratchDir& dir, const std::vector<InputFile>& files) {
  for (const InputFile& f : files) {
    const std::filesystem::path path = dir.file(f.name);
    std::filesystem::create_directories(path.parent_path());
    switch (f.content) {
      case Content::Triangle3ds:
        dir.write(f.name, build_3ds({triangle_object()}));
        break;
      case Content::TriangleAsc:
        dir.write(f.name, build_asc({triangle_object()}));
        break;
      case Content::ShortChunk:
        dir.write(f.name, hex_bytes("4D 4D 02 00 00 00"));
        break;
      case Content::Text:
        dir.write(f.name, std::string("not a model\n"));
        break;
    }
  }
}

std::vector<std::string> all_files(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      names.push_back(std::filesystem::relative(entry.path(), dir.path()).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}
