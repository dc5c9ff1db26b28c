// Writes the bundled sample or the benchmark models as 3D Studio input files.
#include <cstdio>
#include <string>
#include <vector>

#include "model_builder.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qzm-modelgen sample DIR   writes DIR/SAMPLE.3DS\n"
               "       qzm-modelgen bench DIR    writes DIR/LARGEST.3DS, DIR/LARGEST.ASC,\n"
               "                                 DIR/MEDIUM.3DS and DIR/MEDIUM.ASC\n");
  return 1;
}

bool write_checked(const std::string& path, const std::vector<unsigned char>& bytes) {
  if (write_file(path, bytes)) return true;
  std::fprintf(stderr, "qzm-modelgen: cannot write %s\n", path.c_str());
  return false;
}

bool write_checked(const std::string& path, const std::string& text) {
  return write_checked(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string mode = argv[1];
  std::string dir = argv[2];
  if (dir.empty()) return usage();
  if (dir.back() != '/') dir += '/';

  if (mode == "sample")
    return write_checked(dir + "SAMPLE.3DS", build_3ds(sample_model())) ? 0 : 1;
  if (mode == "bench") {
    const std::vector<BuildObject> largest = largest_model();
    const std::vector<BuildObject> medium = medium_model();
    const bool ok = write_checked(dir + "LARGEST.3DS", build_3ds(largest)) &&
                    write_checked(dir + "LARGEST.ASC", build_asc(largest)) &&
                    write_checked(dir + "MEDIUM.3DS", build_3ds(medium)) &&
                    write_checked(dir + "MEDIUM.ASC", build_asc(medium));
    return ok ? 0 : 1;
  }
  return usage();
}
