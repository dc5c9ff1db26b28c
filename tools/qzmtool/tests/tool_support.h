// Helpers for qzmtool's end-to-end tests: running qzmtool, QZM fixtures by
// field, and reading its pictures back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

// Runs the qzmtool binary with args in dir; stdout and exit status.
RunResult run_qzmtool(const std::string& dir, const std::vector<std::string>& args, const RunControl& control = {});

// The same with standard input read from input (a path relative to dir), and
// TMPDIR set to tmpdir unless that is empty.
RunResult run_qzmtool_reading(const std::string& dir, const std::string& input, const std::vector<std::string>& args,
                              const std::string& tmpdir = "", const RunControl& control = {});

// A glTF whose one buffer is pipe.bin beside it: made a pipe, it keeps the
// import library waiting, as a hanging importer would.
inline constexpr const char* HANGING_GLTF =
    R"({"asset":{"version":"2.0"},"buffers":[{"uri":"pipe.bin","byteLength":36}],)"
    R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,"componentType":5126,)"
    R"("count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],"meshes":[{"primitives":[{"attributes":)"
    R"({"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";

// The lines of text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text);
// The lines that start with prefix, prefix removed.
std::vector<std::string> lines_after(const std::string& text, const std::string& prefix);

// The bytes as a string, for comparing with what a program wrote.
std::string text_of(const Bytes& bytes);

// The QZM bytes inside a viewer page's model element.
Bytes embedded_model(const std::string& page);

// 40 point arrays of 65535 points in one mesh: a .3ds file of 31 MB whose
// model needs about 125 MB before the size test could refuse it.
Bytes over_memory_3ds();

// A QZM file built field by field, little-endian, with counts taken from the
// vectors; tests mutate the bytes afterwards for damaged files.
struct QzmFixture {
  std::uint16_t flags = 0x000F;
  std::vector<std::int16_t> positions;       // x, y, z per vertex
  std::vector<std::uint16_t> faces;          // a, b, c per face
  std::vector<std::int16_t> face_normals;    // x, y, z per face
  std::vector<std::int16_t> vertex_normals;  // x, y, z per vertex
  std::vector<std::uint8_t> texcoords;       // six bytes per face when flags has 0x0010
};
Bytes qzm_bytes(const QzmFixture& fixture);
// The shared triangle as qzm writes it at -S100, for tests that change a
// field; its bytes are triangle_qzm_scaled(100).
QzmFixture triangle_fixture();

// An 8-bit RGB picture read back from a PNG file.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // r, g, b per pixel, rows top down
};
bool read_png(const std::string& path, Rgb* picture);
// Covered pixels: those whose colour differs from the top-left corner pixel,
// which every test picture leaves as background.
std::vector<bool> covered_mask(const Rgb& picture);
