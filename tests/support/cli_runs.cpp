// Shared pieces for the command-line, driver and file-name end-to-end tests.
#include "support/cli_runs.h"

#include <algorithm>
#include <filesystem>

void make_inputs(const ScratchDir& dir, const std::vector<InputFile>& files) {
  for (const InputFile& f : files) {
    const std::filesystem::path path = dir.file(f.name);
    // Each file's parent directories are created first, since ScratchDir::write opens the file
    // directly and throws on a missing directory.
    std::filesystem::create_directories(path.parent_path());
    switch (f.content) {
      case Content::Triangle3ds:
        dir.write(f.name, triangle_3ds());
        break;
      case Content::TriangleAsc:
        dir.write(f.name, triangle_asc());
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
  // Only regular files are kept, so directories never appear, and relative plus generic_string
  // gives names in the same "/" form that make_inputs takes.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) {
      names.push_back(std::filesystem::relative(entry.path(), dir.path()).generic_string());
    }
  }
  // Sorted because the order of recursive iteration is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}
