// qzmtool: converts models; inspects, exports, renders and writes viewer pages of QZM files and inputs.
#include <cstdint>
#include <cstdio>   // std::printf, std::fprintf
#include <cstdlib>  // std::strtol
#include <cstring>  // std::strcmp
#include <vector>

#include "convert/naming.h"
#include "convert_command.h"
#include "export_obj.h"
#include "info.h"
#include "model_input.h"
#include "output_text.h"
#include "render.h"
#include "view.h"

static constexpr int EXIT_USAGE = 2;

static int usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: qzmtool convert [OPTIONS] INPUT...   (qzmtool convert --help)\n"
               "       qzmtool formats\n"
               "       qzmtool info [--json] FILE\n"
               "       qzmtool export FILE.QZM OUT.OBJ\n"
               "       qzmtool render FILE OUT.PNG [--size N] [--view front|side|top|iso]\n"
               "       qzmtool view FILE [-o PAGE.HTML] [--center] [--scale N]\n"
               "       qzmtool --help | --version\n"
               "FILE is a .QZM model file, or a .3DS or .ASC input of qzm.\n"
               "view writes one self-contained HTML page (default: FILE with its extension\n"
               "replaced by .html); --center and --scale N convert an input as qzm -C -SN.\n");
  return status;
}

static int usage_error(const char* message, const char* what) {
  std::fprintf(stderr, "qzmtool: %s%s\n", message, line_text(what).c_str());
  return usage(stderr, EXIT_USAGE);
}

// Options and file names of one command, in any order.
struct Arguments {
  std::vector<const char*> files;
  bool json = false;
  int size = RENDER_DEFAULT_SIZE;
  RenderView view = VIEW_FRONT;
  const char* page = nullptr;  // view's -o
  bool center = false;
  bool has_scale = false;
  std::int32_t scale = 1;
};

static bool parse_size(const char* text, int* size) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < RENDER_MIN_SIZE || value > RENDER_MAX_SIZE) return false;
  *size = static_cast<int>(value);
  return true;
}

// The S option's number, as qzm takes it: not 0 and not above 32767.
static bool parse_scale(const char* text, std::int32_t* scale) {
  return convert_scale_factor(parse_scale_number(text), scale) == CONVERT_OK;
}

// Returns 0, or the exit status of a usage error already reported.
static int parse_arguments(const char* command, int argc, char** argv, Arguments* args) {
  const bool is_info = std::strcmp(command, "info") == 0;
  const bool is_render = std::strcmp(command, "render") == 0;
  const bool is_view = std::strcmp(command, "view") == 0;
  for (int i = 2; i < argc; ++i) {
    const char* arg = argv[i];
    if (is_info && std::strcmp(arg, "--json") == 0) {
      args->json = true;
    } else if (is_render && std::strcmp(arg, "--size") == 0) {
      if (i + 1 >= argc || !parse_size(argv[++i], &args->size)) {
        std::fprintf(stderr, "qzmtool: --size needs a number from %d to %d\n", RENDER_MIN_SIZE, RENDER_MAX_SIZE);
        return EXIT_USAGE;
      }
    } else if (is_render && std::strcmp(arg, "--view") == 0) {
      if (i + 1 >= argc || !render_view_from_name(argv[++i], &args->view)) {
        std::fprintf(stderr, "qzmtool: --view needs front, side, top or iso\n");
        return EXIT_USAGE;
      }
    } else if (is_view && std::strcmp(arg, "-o") == 0) {
      if (i + 1 >= argc) return usage_error("-o needs a file name", "");
      args->page = argv[++i];
    } else if (is_view && std::strcmp(arg, "--center") == 0) {
      args->center = true;
    } else if (is_view && std::strcmp(arg, "--scale") == 0) {
      if (i + 1 >= argc || !parse_scale(argv[++i], &args->scale)) {
        std::fprintf(stderr, "qzmtool: --scale needs a number other than 0, at most %d\n", MAX_SCALE_FACTOR);
        return EXIT_USAGE;
      }
      args->has_scale = true;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return usage_error("unknown option ", arg);
    } else {
      args->files.push_back(arg);
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr, EXIT_USAGE);
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) return usage(stdout, 0);
  if (std::strcmp(command, "--version") == 0) {
    std::printf("qzmtool %s\n", qzm_version_text().c_str());
    return 0;
  }
  if (std::strcmp(command, "convert") == 0) return convert_command(argc - 1, argv + 1);
  if (std::strcmp(command, "formats") == 0) {
    if (argc != 2) return usage_error("formats takes no arguments", "");
    return formats_command();
  }
  if (std::strcmp(command, "info") != 0 && std::strcmp(command, "export") != 0 &&
      std::strcmp(command, "render") != 0 && std::strcmp(command, "view") != 0) {
    return usage_error("unknown command ", command);
  }
  Arguments args;
  const int status = parse_arguments(command, argc, argv, &args);
  if (status != 0) return status;
  const bool one_file = std::strcmp(command, "info") == 0 || std::strcmp(command, "view") == 0;
  const std::size_t wanted = one_file ? 1 : 2;
  if (args.files.size() != wanted) return usage_error("wrong number of file names for ", command);
  if (std::strcmp(command, "info") == 0) return info_command(args.files[0], args.json);
  if (std::strcmp(command, "view") == 0) {
    if ((args.center || args.has_scale) && tool_file_kind(args.files[0]) == KIND_QZM) {
      return usage_error("--center and --scale are for .3DS and .ASC inputs, not ", args.files[0]);
    }
    return view_command(args.files[0], args.page, args.center, args.scale);
  }
  if (std::strcmp(command, "export") == 0) return export_command(args.files[0], args.files[1]);
  return render_command(args.files[0], args.files[1], args.size, args.view);
}
