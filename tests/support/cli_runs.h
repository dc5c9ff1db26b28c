// Shared pieces for the end-to-end tests of the command line, the driver and
// the file-name handling: a one-triangle model, its expected QZM bytes, and
// input files laid out in a scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model_builder.h"
#include "support/console_text.h"
#include "support/test_files.h"

// (0,0,0), (1,0,0), (0,1,0) and the face (0, 1, 2); no texture coordinates.
BuildObject triangle_object(const std::string& name = "TRI");

// The QZM file of triangle_object() with its written positions (after scale
// and centering) at (x0, y0), (x1, y1), (x2, y2), z always 0; worked out by
// hand: the face normal is (0, 0, 1), so every normal is (0, 0, 256).
Bytes triangle_qzm(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::int16_t x0 = 0, std::int16_t y0 = 0);
// The same at scale s without centering: (0,0), (s,0), (0,s).
Bytes triangle_qzm_scaled(std::int16_t s);

// ShortChunk: a 3DS main chunk whose length (2) is below its own header.
enum class Content { Triangle3ds, TriangleAsc, Text, ShortChunk };

struct InputFile {
  std::string name;  // relative, "/" between directories (created as needed)
  Content content;
};

void make_inputs(const ScratchDir& dir, const std::vector<InputFile>& files);
// Every regular file under dir, relative, "/" separated, sorted.
std::vector<std::string> all_files(const ScratchDir& dir);
