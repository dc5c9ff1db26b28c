// Writes the bundled sample or the benchmark models as 3D Studio input files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model_builder.h"

namespace {

// Prints the usage text and returns 1, so main can return it directly as the exit status for a
// wrong argument count, an empty DIR or an unknown mode.
int usage() {
  std::fprintf(stderr,
               "usage: qzm-modelgen sample DIR   writes DIR/SAMPLE.3DS\n"
               "       qzm-modelgen bench DIR    writes DIR/LARGEST.3DS, DIR/LARGEST.ASC,\n"
               "                                 DIR/MEDIUM.3DS and DIR/MEDIUM.ASC\n"
               "       qzm-modelgen formats DIR  writes the largest model as DIR/LARGEST.glb and\n"
               "                                 DIR/LARGEST.obj, and DIR/small/NNN.obj, 500 small models\n");
  return 1;
}

// Names the path on failure and returns false, so a chain of these joined by && stops at the first
// file that cannot be written.
bool write_checked(const std::string& path, const std::vector<unsigned char>& bytes) {
  if (write_file(path, bytes)) return true;
  std::fprintf(stderr, "qzm-modelgen: cannot write %s\n", path.c_str());
  return false;
}

// Copies the text into bytes so that both overloads report a failure the same way.
bool write_checked(const std::string& path, const std::string& text) {
  return write_checked(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string mode = argv[1];
  std::string dir = argv[2];
  if (dir.empty()) return usage();
  // Appends a trailing slash so file names can be joined directly: "out" becomes "out/", while
  // "out/" stays as it is.
  if (dir.back() != '/') dir += '/';

  if (mode == "sample") return write_checked(dir + "SAMPLE.3DS", build_3ds(sample_model())) ? 0 : 1;
  if (mode == "bench") {
    const std::vector<BuildObject> largest = largest_model();
    const std::vector<BuildObject> medium = medium_model();
    // Because && short-circuits, the writes happen in this order and stop after the first failure.
    const bool ok = write_checked(dir + "LARGEST.3DS", build_3ds(largest)) &&
                    write_checked(dir + "LARGEST.ASC", build_asc(largest)) &&
                    write_checked(dir + "MEDIUM.3DS", build_3ds(medium)) &&
                    write_checked(dir + "MEDIUM.ASC", build_asc(medium));
    return ok ? 0 : 1;
  }
  if (mode == "formats") {
    const std::vector<BuildObject> largest = largest_model();
    bool ok = write_checked(dir + "LARGEST.glb", build_glb(largest)) &&
              write_checked(dir + "LARGEST.obj", build_obj(largest));
    std::filesystem::create_directories(dir + "small");
    // Because ok is part of the condition, the loop ends at the first failed write, and it never
    // starts if a LARGEST file failed.
    for (int i = 0; ok && i < 500; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "small/%03d.obj", i);
      // The ring count cycles through 12 to 18 and the radius grows by one per file. For example,
      // i = 8 gives 13 rings and radius 9.0, in a single textured sphere named "S".
      ok = write_checked(dir + name, build_obj({make_sphere("S", 12 + i % 7, 16, 1.0f + static_cast<float>(i), true)}));
    }
    return ok ? 0 : 1;
  }
  return usage();
}
