// qzmtool: input files through the converter's own loading step.
#include "model_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>  // std::popcount
#include <cerrno>
#include <cstdio>   // std::FILE, std::fread
#include <cstring>  // std::strerror

#include "convert/convert_libraries.h"
#include "convert/convert_words.h"
#include "convert/formats.h"
#include "convert/naming.h"
#include "mesh/mesh_store.h"
#include "platform/file_names.h"

static std::string upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

// An input format, named by the extension that told it.
static void take_format(InputFormat format, const std::string& extension, ToolInput* input) {
  input->format = format;
  input->kind_name = extension.empty() ? "other" : upper(extension);
}

// The magic "QZM" in the file qzm would open, which *found names;
// *open_error is the errno of a file that does not open, else 0.
static bool qzm_by_content(const std::string& path, std::string* found, int* open_error) {
  *open_error = ENOENT;
  if (!platform_find_file(path.c_str(), found)) return false;
  std::FILE* stream = platform_open_read(found->c_str(), "rb", PATH_EXACT);
  *open_error = stream == nullptr ? (errno != 0 ? errno : EISDIR) : 0;
  if (stream == nullptr) return false;
  unsigned char head[3] = {0, 0, 0};
  const std::size_t got = std::fread(head, 1, sizeof head, stream);
  std::fclose(stream);
  return got == 3 && head[0] == 'Q' && head[1] == 'Z' && head[2] == 'M';
}

ToolInput tool_input(const std::string& path, const std::string& name, const std::string& format) {
  ToolInput input;
  input.path = path;
  input.name = name;
  const std::string extension = extension_of(path);
  if (extension == "qzm") {
    input.qzm = true;
    input.kind_name = "QZM";
    return input;
  }
  static const std::vector<FormatEntry> table = format_table(convert_libraries());
  FormatQuestion question;
  question.path = path;
  question.format = format;
  question.table = &table;
  FormatChoice choice = convert_choose_format(question);
  if (choice.problem == FormatProblem::none) {
    take_format(choice.format, choice.told_by, &input);
    input.read_as = choice.read_as;
    return input;
  }
  // then the first bytes, of any name: QZM's magic, else the seam's probe
  std::string found;
  int open_error = 0;
  if (qzm_by_content(path, &found, &open_error)) {
    input.qzm = true;
    input.kind_name = "QZM";
    return input;
  }
  if (open_error != 0) {
    input.problem = std::strerror(open_error);
    return input;
  }
  question.format.clear();
  question.probe = FormatProbe::any_name;
  question.content_path = found;
  choice = convert_choose_format(question);
  if (choice.format == FORMAT_3DS) {
    input.format = FORMAT_3DS;
    input.kind_name = "3DS";
  } else if (choice.problem == FormatProblem::none) {
    take_format(choice.format, "", &input);
  } else if (choice.problem == FormatProblem::no_extension) {
    input.problem = "not a QZM or 3DS file, and no extension to tell another format by (use --format)";
  } else {
    input.problem = choice.words;
  }
  return input;
}

std::string read_problem(const std::string& path) {
  std::string found;
  if (!platform_find_file(path.c_str(), &found)) found = path;
  struct stat info;
  if (stat(found.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  // a pipe would wait for a writer, and a seek on it fails with words that mean nothing here
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const int fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return "";
}

std::string cannot_read(const std::string& name, const std::string& path) {
  const std::string why = read_problem(path);
  return "cannot read " + name + (why.empty() ? "" : ": " + why);
}

static InputObject describe_object(const MeshObject* object) {
  InputObject out{};
  out.named = object->name != nullptr;
  if (out.named) out.name = object->name;
  out.vertex_count = object->vertex_count;
  out.face_count = object->face_count;
  out.texcoord_count = mesh_texcoord_count(object->texcoord_blocks);
  bool first = true;
  for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
    for (int slot = 0; slot < block->used; ++slot) {
      const float p[3] = {block->positions[slot].x, block->positions[slot].y, block->positions[slot].z};
      for (int k = 0; k < 3; ++k) {
        if (first || p[k] < out.min[k]) out.min[k] = p[k];
        if (first || p[k] > out.max[k]) out.max[k] = p[k];
      }
      first = false;
    }
  }
  return out;
}

bool input_model_loaded(ConvertStatus status) {
  return status == CONVERT_OK || status == CONVERT_ERR_TOO_LARGE || status == CONVERT_ERR_MISSING_VERTEX;
}

ConvertRequest input_request(const ToolInput& input, const ConvertOptions& options) {
  ConvertRequest request;
  request.path = input.path.c_str();
  request.options = options;
  if (input.format == FORMAT_OTHER) {
    // the import library runs in a worker, as convert's does: its crash is
    // this input's error, never the command's end
    static const ImportIsolation isolation;
    request.format = FORMAT_OTHER;
    request.libraries = convert_libraries();
    request.read_as = input.read_as.c_str();
    request.isolation = &isolation;
    return request;
  }
  request.format = input.format;
  request.dos_names = true;  // .3DS and .ASC inputs are found as qzm finds them
  return request;
}

std::string input_failure(const ToolInput& input, ConvertStatus status, const ConvertResult& result) {
  if (status == CONVERT_ERR_READ && !result.detail.empty()) return result.detail;
  std::string words = input.format == FORMAT_OTHER ? convert_status_words(status) : convert_status_message(status);
  if (status == CONVERT_ERR_OPEN) {
    // the seam says only that the file did not open; the system knows why
    const std::string why = read_problem(input.path);
    if (!why.empty()) words += ": " + why;
  }
  return words;
}

ConvertStatus convert_input(const ToolInput& input, const ConvertOptions& options, std::vector<unsigned char>* bytes,
                            ConvertResult* result, ConvertWords* words) {
  ConvertOptions rules = options;
  convert_companion_rules(&rules);
  // the page and the picture say that a model has no faces; convert has no file to write
  rules.refuse_empty = false;
  const ConvertRequest request = input_request(input, rules);
  ConvertSink sink;
  sink.bytes = bytes;
  convert_run(request, sink, result);
  convert_result_words(request, *result, words);
  return result->status;
}

ConvertStatus load_input_model(const ToolInput& input, const ConvertOptions& options, MeshStore* store,
                               InputModel* model, std::string* failure) {
  *model = InputModel{};
  ConvertRequest request = input_request(input, options);
  // the groups are described, and a malformed group chunk is counted rather than refused
  request.options.smoothing_groups = input.format == FORMAT_3DS;
  ConvertResult result;
  const ConvertStatus status = convert_read(request, store, &result);
  if (!input_model_loaded(status)) {
    *failure = input_failure(input, status, result);
    return status;
  }
  static_cast<ConvertFigures&>(*model) = result;
  if (input.format != FORMAT_3DS) model->smoothing_chunks = model->bad_smoothing_chunks = 0;
  if (input.format == FORMAT_3DS) {
    std::uint32_t bits = 0;
    for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
      for (std::int32_t i = 0; i < object->smoothing_count; ++i) {
        bits |= object->smoothing[i];
        if (object->smoothing[i] == 0) ++model->faces_without_group;
      }
    }
    if (model->smoothing_chunks > model->bad_smoothing_chunks) model->smoothing_groups = std::popcount(bits);
    if (model->smoothing_chunks == model->bad_smoothing_chunks) model->faces_without_group = 0;
  }
  // the store lists the newest object first
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    model->objects.insert(model->objects.begin(), describe_object(object));
  }
  return status;
}
