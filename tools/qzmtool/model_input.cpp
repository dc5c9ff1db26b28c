// qzmtool: input files through the converter's own loading step.
#include "model_input.h"

#include <bit>  // std::popcount
#include <cerrno>
#include <cstdio>   // std::FILE, std::fread
#include <cstring>  // std::strerror

#include "convert/convert_libraries.h"
#include "convert/convert_words.h"
#include "convert/job.h"  // the formats and libraries of convert
#include "convert/naming.h"
#include "mesh/mesh_store.h"
#include "platform/file_names.h"

static std::string upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

// The kind an input format gives, named by the extension that told it.
static void take_format(InputFormat format, const std::string& extension, ToolInput* input) {
  input->kind = format == FORMAT_3DS ? KIND_3DS : format == FORMAT_ASC ? KIND_ASC : KIND_OTHER;
  input->kind_name = extension.empty() ? "other" : upper(extension);
}

// The magic "QZM" or the 3DS main chunk, in the file qzm would open;
// *open_error is the errno of a file that does not open, else 0.
static ToolFileKind kind_by_content(const std::string& path, int* open_error) {
  std::string found;
  *open_error = ENOENT;
  if (!platform_find_file(path.c_str(), &found)) return KIND_UNKNOWN;
  std::FILE* stream = platform_open_read(found.c_str(), "rb", PATH_EXACT);
  *open_error = stream == nullptr ? (errno != 0 ? errno : EISDIR) : 0;
  if (stream == nullptr) return KIND_UNKNOWN;
  unsigned char head[3] = {0, 0, 0};
  const std::size_t got = std::fread(head, 1, sizeof head, stream);
  std::fclose(stream);
  if (got == 3 && head[0] == 'Q' && head[1] == 'Z' && head[2] == 'M') return KIND_QZM;
  return format_by_content(found) == FORMAT_3DS ? KIND_3DS : KIND_UNKNOWN;
}

ToolInput tool_input(const std::string& path, const std::string& name, const std::string& format) {
  ToolInput input;
  input.path = path;
  input.name = name;
  const std::string extension = extension_of(path);
  const std::vector<std::string> others = other_format_extensions();
  if (extension == "qzm") {
    input.kind = KIND_QZM;
    input.kind_name = "QZM";
    return input;
  }
  const InputFormat by_name = format_by_extension(path, others);
  if (by_name != FORMAT_UNKNOWN) {
    take_format(by_name, extension, &input);
    return input;
  }
  if (!format.empty()) {
    const InputFormat named = format_by_extension("input." + format, others);
    take_format(named, format, &input);
    if (named == FORMAT_OTHER) input.read_as = format;
    return input;
  }
  int open_error = 0;
  const ToolFileKind by_content = kind_by_content(path, &open_error);
  if (by_content != KIND_UNKNOWN) {
    input.kind = by_content;
    input.kind_name = by_content == KIND_QZM ? "QZM" : "3DS";
  } else if (open_error != 0) {
    input.problem = std::strerror(open_error);
  } else if (extension.empty() && other_formats_available()) {
    take_format(FORMAT_OTHER, "", &input);
  } else if (extension.empty()) {
    input.problem = "not a QZM or 3DS file, and no extension to tell another format by (use --format)";
  } else {
    input.problem = "unknown format '." + extension + "' (see qzmtool formats)";
  }
  return input;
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
  if (input.kind == KIND_OTHER) {
    // the import library runs in a worker, as convert's does: its crash is
    // this input's error, never the command's end
    static const ImportIsolation isolation;
    request.format = FORMAT_OTHER;
    request.libraries = convert_libraries();
    request.read_as = input.read_as.c_str();
    request.isolation = &isolation;
    return request;
  }
  request.format = input.kind == KIND_ASC ? FORMAT_ASC : FORMAT_3DS;
  request.dos_names = true;  // .3DS and .ASC inputs are found as qzm finds them
  return request;
}

std::string input_failure(const ToolInput& input, ConvertStatus status, const ConvertResult& result) {
  if (status == CONVERT_ERR_READ && !result.detail.empty()) return result.detail;
  return input.kind == KIND_OTHER ? convert_status_words(status) : convert_status_message(status);
}

ConvertStatus load_input_model(const ToolInput& input, const ConvertOptions& options, MeshStore* store,
                               InputModel* model, std::string* failure) {
  *model = InputModel{};
  ConvertRequest request = input_request(input, options);
  // the groups are described, and a malformed group chunk is counted rather than refused
  request.options.smoothing_groups = input.kind == KIND_3DS;
  ConvertResult result;
  const ConvertStatus status = convert_read(request, store, &result);
  if (!input_model_loaded(status)) {
    *failure = input_failure(input, status, result);
    return status;
  }
  static_cast<ConvertFigures&>(*model) = result;
  if (input.kind != KIND_3DS) model->smoothing_chunks = model->bad_smoothing_chunks = 0;
  if (input.kind == KIND_3DS) {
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
