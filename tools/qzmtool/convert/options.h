// The command lines of qzmtool's commands: GNU-style options from one table,
// each option taken by the commands it makes sense for, inputs and options
// in any order, "--" ending the options.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "convert/job.h"
#include "show/render.h"

constexpr int EXIT_USAGE = 2;

// The commands that take options, as bits of the table's masks.
enum ToolCommand : unsigned {
  COMMAND_CONVERT = 1,
  COMMAND_INFO = 2,
  COMMAND_RENDER = 4,
  COMMAND_VIEW = 8,
  COMMAND_EXPORT = 16,
};

// convert's options; info, render and view take those that read a model
// (the inputs, --format, --up, --allow-external-files, and view --center,
// --scale and -o), --json for info.
struct ConvertArgs {
  std::vector<std::string> inputs;
  std::string output;           // -o
  std::string output_dir;       // -d
  bool parents = false;         // --parents: each input's path kept below output_dir
  bool keep_extension = false;  // --keep-extension: x.dae writes x.dae.qzm (not with -o)
  std::string format;           // --format: an extension qzmtool formats lists, lower case; or empty
  int jobs = 0;                 // 0: one per core
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  JobOptions job;
  int timeout_seconds = 300;
  long memory_mib = 4096;
  bool scale_given = false;  // --scale was on the command line
};

// render's own: the picture.
struct RenderArgs {
  int size = RENDER_DEFAULT_SIZE;
  RenderView view = VIEW_FRONT;
};

// A command line of any command: which command, and each command's part.
struct ToolArgs {
  ToolCommand command = COMMAND_CONVERT;
  ConvertArgs convert;
  RenderArgs render;
};

// Reads argv (argv[0] names the command, args->command says which). Returns
// -1 when the arguments are complete, else the exit status: 0 after --help
// or --version, EXIT_USAGE after a usage error, which it reports. The
// checks of convert's whole command line are made for convert alone.
int parse_tool_args(int argc, char** argv, ToolArgs* args);
// parse_tool_args for convert.
int parse_convert_args(int argc, char** argv, ConvertArgs* args);

// Reports a usage error of convert on standard error and returns EXIT_USAGE.
int convert_usage_error(const std::string& message);
// The same for any command.
int tool_usage_error(ToolCommand command, const std::string& message);

// qzmtool's usage screen, for every command.
int tool_usage(std::FILE* out, int status);
