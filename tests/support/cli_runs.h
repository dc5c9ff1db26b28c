// Shared pieces for the end-to-end tests of the command line, the driver and
// the file-name handling: input files laid out in a scratch directory.
#pragma once

#include <string>
#include <vector>

#include "support/console_text.h"
#include "support/test_files.h"
#include "support/triangle.h"

// Triangle3ds, TriangleAsc: the shared triangle. ShortChunk: a 3DS main
// chunk whose length (2) is below its own header.
enum class Content { Triangle3ds, TriangleAsc, Text, ShortChunk };

struct InputFile {
  std::string name;  // relative, "/" between directories (created as needed)
  Content content;
};

void make_inputs(const ScratchDir& dir, const std::vector<InputFile>& files);
// Every regular file under dir, relative, "/" separated, sorted.
std::vector<std::string> all_files(const ScratchDir& dir);
