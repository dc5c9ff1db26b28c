// qzmtool render: a shaded picture of a model, written as PNG.
#pragma once

enum RenderView {
  VIEW_FRONT = 0,  // looking along +Y: X to the right, Z up
  VIEW_SIDE = 1,   // looking along -X: Y to the right, Z up
  VIEW_TOP = 2,    // looking along -Z: X to the right, Y up
  VIEW_ISO = 3,    // looking along (-1, 1, -1), Z up
};

constexpr int RENDER_MIN_SIZE = 8;
constexpr int RENDER_MAX_SIZE = 4096;
constexpr int RENDER_DEFAULT_SIZE = 512;

// "front", "side", "top" or "iso"; false for anything else.
bool render_view_from_name(const char* name, RenderView* view);

struct ToolInput;
struct ConvertOptions;

// Renders input (a valid QZM file, or any other input read with options and
// given its normals in memory, without scaling) into a size x size RGB PNG at
// png_path ("-": standard output): orthographic, fitted to the image,
// z-buffered, Lambert-shaded by the normals.
// Returns the exit status: 0, or 1 with a message on standard error.
int render_command(const ToolInput& input, const ConvertOptions& options, const char* png_path, int size,
                   RenderView view);
