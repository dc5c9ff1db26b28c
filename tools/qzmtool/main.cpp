// qzmtool: converts models; inspects, exports, renders and writes viewer pages of QZM files and inputs.
#include <cstdio>   // std::printf, std::fprintf
#include <cstring>  // std::strcmp
#include <string>

#include "convert/command.h"
#include "convert/naming.h"
#include "convert/options.h"
#include "export_model.h"
#include "info.h"
#include "model_input.h"
#include "output_file.h"
#include "output_text.h"
#include "platform/worker_process.h"
#include "show/render.h"
#include "show/view.h"
#include "standard_input.h"

// Prints the message followed by what, passed through line_text so that control or malformed bytes
// in a name typed by the user show as escapes, then prints the usage text to standard error and
// returns whatever tool_usage returns for EXIT_USAGE.
static int usage_error(const char* message, const char* what) {
  std::fprintf(stderr, "qzmtool: %s%s\n", message, line_text(what).c_str());
  return tool_usage(stderr, EXIT_USAGE);
}

// Only the four commands that share parse_tool_args are listed here, because main handles convert
// and formats before it gets here; *command is left untouched when nothing matches.
static bool command_of(const char* name, ToolCommand* command) {
  static const struct {
    const char* name;
    ToolCommand command;
  } COMMANDS[] = {
      {"info", COMMAND_INFO}, {"render", COMMAND_RENDER}, {"view", COMMAND_VIEW}, {"export", COMMAND_EXPORT}};
  for (const auto& entry : COMMANDS) {
    if (std::strcmp(name, entry.name) == 0) {
      *command = entry.command;
      return true;
    }
  }
  return false;
}

// The model FILE of info, render or view; "-" is standard input, copied
// into copy as a file of the format --format names.
static bool open_input(const ConvertArgs& args, StdinCopy* copy, ToolInput* input) {
  // main has already checked the count of names, so inputs[0] is present.
  const std::string& file = args.inputs[0];
  if (file != "-") {
    *input = tool_input(file, file, args.format);
    return true;
  }
  // Standard input is copied to a file first, so that the rest of the tool can open it by path; a
  // non-empty result is the reason the copy failed.
  const std::string problem = copy->make(nullptr);
  if (!problem.empty()) {
    std::fprintf(stderr, "qzmtool: -: %s\n", line_text(problem).c_str());
    return false;
  }
  *input = tool_input(copy->path(), "-", args.format);
  return true;
}

int main(int argc, char** argv) {
  // a file or socket opened later must never become standard output
  note_closed_standard_descriptors(reopen_standard_descriptors());
  if (argc < 2) return tool_usage(stderr, EXIT_USAGE);
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) return tool_usage(stdout, 0);
  if (std::strcmp(name, "--version") == 0) {
    std::printf("qzmtool %s\n", qzm_version_text().c_str());
    return 0;
  }
  // argv is shifted by one, so convert's parser sees "convert" where a program name would be.
  if (std::strcmp(name, "convert") == 0) return convert_command(argc - 1, argv + 1);
  if (std::strcmp(name, "formats") == 0) {
    if (argc != 2) return usage_error("formats takes no arguments", "");
    return formats_command();
  }
  ToolArgs tool;
  if (!command_of(name, &tool.command)) return usage_error("unknown command ", name);
  // A result of 0 or more is an exit status that ends the run (help or a bad option); a negative
  // result means the arguments parsed.
  const int parsed = parse_tool_args(argc - 1, argv + 1, &tool);
  if (parsed >= 0) return parsed;
  const ConvertArgs& args = tool.convert;
  const bool one_file = tool.command == COMMAND_INFO || tool.command == COMMAND_VIEW;
  // info and view take one FILE; render and export take an input and an output, e.g. "render a.3ds
  // a.png".
  if (args.inputs.size() != (one_file ? 1u : 2u)) return usage_error("wrong number of file names for ", name);
  // export runs before open_input, so its names are passed as they are and "-" is not copied from
  // standard input.
  if (tool.command == COMMAND_EXPORT) {
    return export_command(args.inputs[0].c_str(), args.inputs[1].c_str(), args.job.scale);
  }
  StdinCopy copy;  // removed on the way out
  ToolInput input;
  if (!open_input(args, &copy, &input)) return 1;
  // info and render return from the switch; only view falls through to the checks below.
  switch (tool.command) {
    case COMMAND_INFO:
      return info_command(input, args.job, args.json);
    case COMMAND_RENDER:
      return render_command(input, args.job, args.inputs[1].c_str(), tool.render.size, tool.render.view);
    default:
      break;
  }
  // --center and --scale change a conversion, so they mean nothing for a QZM file that is read as
  // it is.
  if ((args.job.center || args.scale_given) && input.qzm) {
    return usage_error("--center and --scale are for inputs that are converted, not a QZM file: ",
                       args.inputs[0].c_str());
  }
  // An empty --output becomes nullptr, which is what view_command receives when no output was
  // given.
  return view_command(input, args.job, args.output.empty() ? nullptr : args.output.c_str());
}
