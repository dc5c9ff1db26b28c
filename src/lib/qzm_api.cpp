// The public C interface: QZM files read into plain arrays, and conversions
// reported as codes and messages.
#include "qzm/qzm.h"

#include <dlfcn.h>  // dladdr

#include <algorithm>
#include <array>
#include <cstddef>  // offsetof
#include <cstdio>
#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_libraries.h"
#include "convert/convert_words.h"
#include "convert/naming.h"
#include "mesh/plain_model.h"
#include "mesh/real_convert.h"
#include "mesh/value_bits.h"
#include "writer/qzm_file.h"

static void copy_message(char* target, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

static qzm_status fail(qzm_error* error, qzm_status code, const std::string& text) {
  if (error != nullptr) {
    error->code = code;
    copy_message(error->message, sizeof error->message, text.c_str());
  }
  return code;
}

static qzm_status fault_code(QzmFaultKind kind) {
  switch (kind) {
    case QZM_FAULT_MAGIC:
      return QZM_ERR_MAGIC;
    case QZM_FAULT_FLAGS:
      return QZM_ERR_FLAGS;
    case QZM_FAULT_SHORT:
      return QZM_ERR_SHORT;
    case QZM_FAULT_LONG:
      return QZM_ERR_LONG;
    case QZM_FAULT_FACE_INDEX:
      break;
  }
  return QZM_ERR_FACE_INDEX;
}

// Copies a valid file's sections into one allocation that the model's first
// array owns.
static qzm_status fill_model(const QzmFile& file, qzm_model* model) {
  const std::size_t v = file.vertex_count;
  const std::size_t f = file.face_count;
  const std::size_t texture_bytes = file.texture_flag ? 6 * f : 0;
  const std::size_t bytes = 2 * (3 * v + 3 * f + 3 * f + 3 * v) + texture_bytes;
  auto* block = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) return QZM_ERR_MEMORY;
  unsigned char* at = block;
  auto take = [&at](const void* source, std::size_t count) {
    if (count > 0) std::memcpy(at, source, count);
    unsigned char* start = at;
    at += count;
    return start;
  };
  model->flags = file.flags;
  model->vertex_count = file.vertex_count;
  model->face_count = file.face_count;
  model->positions = reinterpret_cast<int16_t*>(take(file.positions.data(), 6 * v));
  model->faces = reinterpret_cast<uint16_t*>(take(file.faces.data(), 6 * f));
  model->face_normals = reinterpret_cast<int16_t*>(take(file.face_normals.data(), 6 * f));
  model->vertex_normals = reinterpret_cast<int16_t*>(take(file.vertex_normals.data(), 6 * v));
  model->texcoords =
      file.texture_flag ? reinterpret_cast<uint8_t*>(take(file.texcoords.data(), texture_bytes)) : nullptr;
  return QZM_OK;
}

static qzm_status load_decoded(const QzmFile& file, qzm_model* model, qzm_error* error) {
  const std::vector<QzmFault> faults = qzm_file_faults(file, 1);
  if (!faults.empty()) return fail(error, fault_code(faults.front().kind), faults.front().text);
  if (fill_model(file, model) != QZM_OK) return fail(error, QZM_ERR_MEMORY, "not enough memory");
  return fail(error, QZM_OK, "");
}

// A caller may free the model after any failure, so it is emptied before
// anything else can fail.
extern "C" qzm_status qzm_load_memory(const void* data, size_t size, qzm_model* model, qzm_error* error) {
  if (model == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no model");
  *model = qzm_model{};
  if (data == nullptr && size > 0) return fail(error, QZM_ERR_ARGUMENT, "no data");
  try {
    QzmFile file;
    qzm_decode(static_cast<const unsigned char*>(data), size, size, &file);
    return load_decoded(file, model, error);
  } catch (const std::exception&) {
    return fail(error, QZM_ERR_MEMORY, "not enough memory");
  }
}

extern "C" qzm_status qzm_load_file(const char* path, qzm_model* model, qzm_error* error) {
  if (model == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no model");
  *model = qzm_model{};
  if (path == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no path");
  try {
    QzmFile file;
    if (qzm_read_file(path, &file) != QZM_READ_OK) {
      return fail(error, QZM_ERR_OPEN, std::string("cannot open or read ") + path);
    }
    return load_decoded(file, model, error);
  } catch (const std::exception&) {
    return fail(error, QZM_ERR_MEMORY, "not enough memory");
  }
}

extern "C" void qzm_free_model(qzm_model* model) {
  if (model == nullptr) return;
  std::free(model->positions);  // the one allocation
  *model = qzm_model{};
}

extern "C" qzm_convert_options qzm_default_options(void) { return qzm_convert_options{QZM_FORMAT_AUTO, 0, 1}; }

static qzm_status public_code(ConvertStatus status) {
  switch (status) {
    case CONVERT_OK:
    case CONVERT_WARN_NORMALS:
    case CONVERT_WARN_CLIPPED:
      return QZM_OK;
    case CONVERT_ERR_OPEN:
      return QZM_ERR_INPUT_OPEN;
    case CONVERT_ERR_READ:
    case CONVERT_ERR_NO_TRIANGLES:
    case CONVERT_ERR_NOT_FINITE:
      return QZM_ERR_INPUT_READ;
    case CONVERT_ERR_MEMORY:
      return QZM_ERR_MEMORY;
    case CONVERT_ERR_TOO_LARGE:
      return QZM_ERR_TOO_LARGE;
    case CONVERT_ERR_MISSING_VERTEX:
      return QZM_ERR_MISSING_VERTEX;
    case CONVERT_ERR_SAVE:
    case CONVERT_ERR_OVER_INPUT:
    case CONVERT_ERR_NOT_REGULAR:
      return QZM_ERR_SAVE;
    case CONVERT_ERR_SCALE_INVALID:
      return QZM_ERR_SCALE_INVALID;
    case CONVERT_ERR_SCALE_TOO_LARGE:
      return QZM_ERR_SCALE_TOO_LARGE;
    case CONVERT_ERR_FORMAT:
      break;
  }
  return QZM_ERR_FORMAT;
}

static bool known_format(int format) {
  return format == QZM_FORMAT_AUTO || format == QZM_FORMAT_3DS || format == QZM_FORMAT_ASC;
}

// The format qzm's extension test gives a name: ".ASC" wins over ".3DS".
static InputFormat input_format_of(const char* input, int format) {
  if (format == QZM_FORMAT_3DS) return FORMAT_3DS;
  if (format == QZM_FORMAT_ASC) return FORMAT_ASC;
  return format_by_dos_name(input);
}

struct Conversion {
  const char* output;                  // the file to write, or
  std::vector<unsigned char>* memory;  // the buffer to fill
};

// Fills the result; the message is the converter's text.
static qzm_status finish(ConvertStatus status, const char* output, qzm_convert_result* result) {
  if (result == nullptr) return public_code(status);
  result->code = public_code(status);
  char text[sizeof result->message];
  if (public_code(status) != QZM_OK) {
    format_status_message(status, output != nullptr ? output : "", text, sizeof text);
  } else {
    std::string lines;
    if (result->warnings & QZM_WARN_NORMALS) lines += convert_status_message(CONVERT_WARN_NORMALS);
    if (result->warnings & QZM_WARN_CLIPPED) {
      lines += lines.empty() ? "" : "\n";
      lines += convert_status_message(CONVERT_WARN_CLIPPED);
    }
    copy_message(text, sizeof text, lines.c_str());
  }
  copy_message(result->message, sizeof result->message, text);
  return result->code;
}

// A call the library refuses before converting anything.
static qzm_status argument_fault(const char* text, qzm_convert_result* result) {
  if (result != nullptr) {
    *result = qzm_convert_result{};
    result->code = QZM_ERR_ARGUMENT;
    copy_message(result->message, sizeof result->message, text);
  }
  return QZM_ERR_ARGUMENT;
}

static ConvertStatus run_steps(const char* input, InputFormat format, bool center, std::int32_t scale,
                               const Conversion& target, qzm_convert_result* result) {
  ConvertRequest request;
  request.path = input;
  request.format = format;
  request.dos_names = true;  // names as qzm finds them
  request.options.center = center;
  request.options.scale = scale;
  ConvertSink sink;
  sink.path = target.output;
  sink.bytes = target.memory;
  ConvertResult converted;
  const ConvertStatus status = convert_run(request, sink, &converted);
  if (result != nullptr) {
    result->vertex_count = converted.vertices;
    result->face_count = converted.faces;
    result->has_texcoords = converted.has_texture_coords;
    result->warnings = 0;
    if (converted.warnings & CONVERT_WARNED_NORMALS) result->warnings |= QZM_WARN_NORMALS;
    if (converted.warnings & CONVERT_WARNED_CLIPPED) result->warnings |= QZM_WARN_CLIPPED;
  }
  return status;
}

static qzm_status convert(const char* input, const qzm_convert_options* options, const Conversion& target,
                          qzm_convert_result* result) {
  if (input == nullptr) return argument_fault("no input name", result);
  const qzm_convert_options chosen = options != nullptr ? *options : qzm_default_options();
  if (!known_format(chosen.format)) return argument_fault("unknown format", result);
  if (result != nullptr) *result = qzm_convert_result{};
  const InputFormat format = input_format_of(input, chosen.format);
  if (format == FORMAT_UNKNOWN) return finish(CONVERT_ERR_FORMAT, target.output, result);
  std::int32_t scale = 1;
  const ConvertStatus scale_status = convert_scale_factor(chosen.scale, &scale);
  if (scale_status != CONVERT_OK) return finish(scale_status, target.output, result);
  ConvertStatus status;
  try {
    status = run_steps(input, format, chosen.center != 0, scale, target, result);
  } catch (const std::exception&) {
    status = CONVERT_ERR_MEMORY;
  }
  return finish(status, target.output, result);
}

extern "C" qzm_status qzm_convert_file(const char* input, const char* output, const qzm_convert_options* options,
                                       qzm_convert_result* result) {
  if (output == nullptr) return argument_fault("no output name", result);
  return convert(input, options, Conversion{output, nullptr}, result);
}

extern "C" qzm_status qzm_convert_to_memory(const char* input, const qzm_convert_options* options, uint8_t** data,
                                            size_t* size, qzm_convert_result* result) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) return argument_fault("no buffer to fill", result);
  std::vector<unsigned char> bytes;
  const qzm_status code = convert(input, options, Conversion{nullptr, &bytes}, result);
  if (code != QZM_OK) return code;
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (copy == nullptr) {
    if (result != nullptr) {
      result->code = QZM_ERR_MEMORY;
      copy_message(result->message, sizeof result->message, convert_status_message(CONVERT_ERR_MEMORY));
    }
    return QZM_ERR_MEMORY;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  *data = copy;
  *size = bytes.size();
  return QZM_OK;
}

extern "C" void qzm_free_buffer(void* data) { std::free(data); }

extern "C" const char* qzm_status_text(qzm_status code) {
  // a C caller may pass any int, and C++ leaves loading an enum outside its
  // range undefined: the switch is on the bytes read as an int
  static_assert(sizeof(int) == sizeof code);
  int value;
  std::memcpy(&value, &code, sizeof value);
  switch (value) {
    case QZM_OK:
      return "no error";
    case QZM_ERR_OPEN:
      return "the file does not open or cannot be read";
    case QZM_ERR_MAGIC:
      return "not a QZM file: wrong magic";
    case QZM_ERR_FLAGS:
      return "unknown flags";
    case QZM_ERR_SHORT:
      return "the file is shorter than its counts imply";
    case QZM_ERR_LONG:
      return "the file is longer than its counts imply";
    case QZM_ERR_FACE_INDEX:
      return "a face index is not below the vertex count";
    case QZM_ERR_MEMORY:
      return convert_status_message(CONVERT_ERR_MEMORY);
    case QZM_ERR_ARGUMENT:
      return "a missing or unknown argument";
    case QZM_ERR_INPUT_OPEN:
      return convert_status_message(CONVERT_ERR_OPEN);
    case QZM_ERR_INPUT_READ:
      return convert_status_message(CONVERT_ERR_READ);
    case QZM_ERR_TOO_LARGE:
      return convert_status_message(CONVERT_ERR_TOO_LARGE);
    case QZM_ERR_MISSING_VERTEX:
      return convert_status_message(CONVERT_ERR_MISSING_VERTEX);
    case QZM_ERR_FORMAT:
      return convert_status_message(CONVERT_ERR_FORMAT);
    case QZM_ERR_SCALE_INVALID:
      return convert_status_message(CONVERT_ERR_SCALE_INVALID);
    case QZM_ERR_SCALE_TOO_LARGE:
      return convert_status_message(CONVERT_ERR_SCALE_TOO_LARGE);
    case QZM_ERR_SAVE:
      return "Error Saving";
  }
  return "unknown status";
}

// ---------------------------------------------------------------- every input

extern "C" void qzm_options_init(qzm_options* options) {
  if (options == nullptr) return;
  *options = qzm_options{};
  options->size = sizeof *options;
  options->format = QZM_FORMAT_AUTO;
  options->scale = 1;
  options->crease = -1.0;
}

extern "C" void qzm_result_init(qzm_result* result) {
  if (result == nullptr) return;
  *result = qzm_result{};
  result->size = sizeof *result;
}

namespace {

// The first versions' sizes: a caller's struct is never smaller.
constexpr std::uint32_t OPTIONS_SIZE_1 = offsetof(qzm_options, allow_external_files);
constexpr std::uint32_t RESULT_SIZE_1 = sizeof(qzm_result);
constexpr std::uint32_t MESH_SIZE_1 = sizeof(qzm_mesh);

// The result as this library fills it, copied to the caller's as far as its
// size reaches.
struct Report {
  qzm_result filled{};
  qzm_result* caller = nullptr;
  std::vector<std::string> notes, warnings;
  std::string error;

  qzm_status end(qzm_status code) {
    filled.code = code;
    std::string text = error;
    if (code == QZM_OK) {
      text.clear();
      auto line = [&text](const char* kind, const std::string& words) {
        if (!text.empty()) text.push_back('\n');
        text.append(kind);
        text.append(words);
      };
      for (const std::string& note : notes) line("note: ", note);
      for (const std::string& warning : warnings) line("warning: ", warning);
    }
    copy_message(filled.message, sizeof filled.message, text.c_str());
    if (caller != nullptr) {
      const std::uint32_t size = caller->size;
      filled.size = size;
      std::memcpy(caller, &filled, std::min<std::size_t>(size, sizeof filled));
    }
    return code;
  }
  qzm_status refuse(const std::string& text) {
    error = text;
    return end(QZM_ERR_ARGUMENT);
  }
};

// The caller's options as far as its size reaches; the fields of later
// versions keep qzm_options_init's values.
qzm_options options_as_given(const qzm_options* given) {
  qzm_options options;
  qzm_options_init(&options);
  if (given == nullptr) return options;
  const std::uint32_t size = given->size;
  std::memcpy(&options, given, std::min<std::size_t>(size, sizeof options));
  options.size = size;  // too small is refused by it
  return options;
}

// The options as the seam takes them, checked as qzmtool checks its own.
bool seam_options(const qzm_options& given, ConvertOptions* options, Report* report) {
  const ConvertLibraries* libraries = convert_libraries();
  if (given.size < OPTIONS_SIZE_1) return report->refuse("options without their size (qzm_options_init)"), false;
  if (!known_format(given.format)) return report->refuse("unknown format"), false;
  if (given.up != 0 && given.up != 'y' && given.up != 'z') return report->refuse("up takes 'y' or 'z'"), false;
  if (given.crease >= 0.0 ? !(given.crease <= 180.0) : given.crease != given.crease) {
    return report->refuse("crease takes degrees from 0 to 180"), false;
  }
  if (given.max_faces > 65535) return report->refuse("max_faces takes a number from 1 to 65535"), false;
  if (given.max_faces > 0 && given.fit == 0) return report->refuse("max_faces needs fit"), false;
  if ((given.fit != 0 || given.optimize != 0) && libraries->fit == nullptr) {
    return report->refuse("fit and optimize need the mesh optimizer, which this library was built without"), false;
  }
  if (given.auto_scale == 0) {
    const ConvertStatus status = convert_scale_factor(given.scale, &options->scale);
    if (status != CONVERT_OK) {
      report->error = convert_status_words(status);
      report->end(public_code(status));
      return false;
    }
  }
  options->auto_scale = given.auto_scale != 0;
  options->center = given.center != 0;
  options->up = static_cast<char>(given.up);
  options->smoothing_groups = given.smoothing_groups != 0;
  options->crease = given.crease >= 0.0 ? given.crease : -1.0;
  options->fit = given.fit != 0;
  options->max_faces = given.max_faces;
  options->optimize = given.optimize != 0;
  options->allow_external_files = given.allow_external_files != 0;
  // as qzmtool: a file of nothing is an error, and the grid's losses are told
  options->refuse_empty = true;
  options->measure_grid = true;
  return true;
}

// qzmtool convert's words for a conversion's figures (convert_report.cpp).
void tell(const ConvertRequest& request, const ConvertResult& r, Report* report) {
  qzm_result& f = report->filled;
  f.warnings = r.warnings;
  f.vertex_count = r.vertices;
  f.face_count = r.faces;
  f.has_texcoords = r.has_texture_coords;
  f.scale = r.scale;
  f.largest_scale = r.largest_scale;
  f.faces_with_area = r.faces_with_area;
  f.faces_lost_area = r.faces_lost_area;
  f.faces_tiled = r.faces_tiled;
  f.faces_clamped = r.faces_clamped;
  f.dropped_points = r.dropped_points;
  f.dropped_lines = r.dropped_lines;
  f.fitted = r.fitted ? 1 : 0;
  f.fit_sloppy = r.fit_sloppy;
  f.faces_before = r.faces_before;
  f.vertices_before = r.vertices_before;
  f.emptied_objects = r.emptied_objects;
  f.fit_error = r.fit_error;
  f.optimized = r.optimized ? 1 : 0;
  f.smoothing_chunks = r.smoothing_chunks;
  f.miss_ratio_before = r.miss_ratio_before;
  f.miss_ratio_after = r.miss_ratio_after;
  ConvertWords words;
  convert_result_words(request, r, &words);
  report->error = words.error;
  report->warnings = words.warnings;
  report->notes = words.notes;
}

// Runs the seam and hands the bytes over in a buffer the caller frees.
qzm_status run_request(const ConvertRequest& request, const char* output, uint8_t** data, std::size_t* size,
                       Report* report) {
  std::vector<unsigned char> bytes;
  ConvertSink sink;
  sink.path = output;
  if (output == nullptr) sink.bytes = &bytes;
  ConvertResult converted;
  try {
    convert_run(request, sink, &converted);
  } catch (const std::exception&) {
    converted.status = CONVERT_ERR_MEMORY;
  }
  if (request.path == nullptr) converted.warnings &= ~CONVERT_WARNED_NO_GROUPS;  // the masks are the caller's
  tell(request, converted, report);
  if (converted.status != CONVERT_OK) return report->end(public_code(converted.status));
  if (output == nullptr) {
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (copy == nullptr) {
      report->error = convert_status_words(CONVERT_ERR_MEMORY);
      return report->end(QZM_ERR_MEMORY);
    }
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    *data = copy;
    *size = bytes.size();
  }
  return report->end(QZM_OK);
}

// The format qzmtool convert gives a name: by its extension, else the
// format option.
bool choose_format(const char* input, const qzm_options& options, InputFormat* format, Report* report) {
  const std::string extension = extension_of(input);
  *format = format_by_extension(input, convert_libraries()->import_extensions());
  if (*format == FORMAT_UNKNOWN && options.format == QZM_FORMAT_3DS) *format = FORMAT_3DS;
  if (*format == FORMAT_UNKNOWN && options.format == QZM_FORMAT_ASC) *format = FORMAT_ASC;
  if (*format != FORMAT_UNKNOWN) return true;
  report->error = extension.empty() ? "no extension to tell the format by (use --format 3ds or --format asc)"
                                    : "unknown format '." + extension + "' (see qzmtool formats)";
  report->end(QZM_ERR_FORMAT);
  return false;
}

// The import worker: the program QZM_WORKER names, else qzm-worker beside
// this library (or the program it is linked into).
std::string worker_program() {
  const char* named = std::getenv("QZM_WORKER");
  if (named != nullptr && named[0] != '\0') return named;
  Dl_info found{};
  if (dladdr(reinterpret_cast<void*>(&qzm_options_init), &found) == 0 || found.dli_fname == nullptr) {
    return "qzm-worker";
  }
  const std::string library = found.dli_fname;
  const std::size_t slash = library.find_last_of('/');
  return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + "qzm-worker";
}

qzm_status convert_any(const char* input, const char* output, const qzm_options* given, uint8_t** data,
                       std::size_t* size, qzm_result* result) {
  Report report;
  const qzm_options chosen = options_as_given(given);
  if (result != nullptr && result->size < RESULT_SIZE_1) {
    report.caller = nullptr;
    return report.refuse("");
  }
  report.caller = result;
  if (input == nullptr) return report.refuse("no input name");
  if (output == nullptr && data == nullptr) return report.refuse("no output name");
  ConvertRequest request;
  if (!seam_options(chosen, &request.options, &report)) return report.filled.code;
  if (!choose_format(input, chosen, &request.format, &report)) return report.filled.code;
  request.path = input;
  request.libraries = convert_libraries();
  ImportIsolation isolation;
  std::string worker;  // lives as long as the request
  if (chosen.isolate != 0) {
    worker = worker_program();
    isolation.worker_program = worker.c_str();
    request.isolation = &isolation;
  }
  return run_request(request, output, data, size, &report);
}

}  // namespace

extern "C" qzm_status qzm_convert_any(const char* input, const char* output, const qzm_options* options,
                                      qzm_result* result) {
  if (output == nullptr) {
    Report report;
    report.caller = result != nullptr && result->size >= RESULT_SIZE_1 ? result : nullptr;
    return report.refuse("no output name");
  }
  return convert_any(input, output, options, nullptr, nullptr, result);
}

extern "C" qzm_status qzm_convert_any_to_memory(const char* input, const qzm_options* options, uint8_t** data,
                                                size_t* size, qzm_result* result) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) {
    Report report;
    report.caller = result != nullptr && result->size >= RESULT_SIZE_1 ? result : nullptr;
    return report.refuse("no buffer to fill");
  }
  return convert_any(input, nullptr, options, data, size, result);
}

// ---------------------------------------------------------------- a caller's mesh

namespace {

// Corners joined across edges that neither face flags hard: the fans of
// each vertex, as a union-find over corner numbers (3 * face + k).
std::vector<std::uint32_t> hard_edge_fans(const qzm_mesh& mesh) {
  const std::size_t corners = 3 * static_cast<std::size_t>(mesh.face_count);
  std::vector<std::uint32_t> parent(corners);
  for (std::size_t i = 0; i < corners; ++i) parent[i] = static_cast<std::uint32_t>(i);
  auto find = [&parent](std::uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  auto join = [&](std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  };
  // each edge by its two position indices: the corners at its ends, and
  // whether a face flags it hard
  struct EdgeEnds {
    std::uint64_t key;
    std::uint32_t low_corner, high_corner;
    bool hard;
  };
  std::vector<EdgeEnds> edges;
  edges.reserve(corners);
  for (std::uint32_t f = 0; f < mesh.face_count; ++f) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t a = mesh.triangles[3 * f + k], b = mesh.triangles[3 * f + (k + 1) % 3];
      if (a == b) continue;
      const std::uint32_t ca = 3 * f + k, cb = 3 * f + (k + 1) % 3;
      const std::uint64_t key = static_cast<std::uint64_t>(std::min(a, b)) << 32 | std::max(a, b);
      edges.push_back(EdgeEnds{key, a < b ? ca : cb, a < b ? cb : ca, mesh.hard_edges[3 * f + k] != 0});
    }
  }
  std::stable_sort(edges.begin(), edges.end(), [](const EdgeEnds& x, const EdgeEnds& y) { return x.key < y.key; });
  const EdgeEnds* const first = edges.data();
  const EdgeEnds* const last = first + edges.size();
  for (const EdgeEnds* group = first; group != last;) {
    const EdgeEnds* end = group;
    bool hard = false;
    for (; end != last && end->key == group->key; ++end) hard = hard || end->hard;
    for (const EdgeEnds* other = group + 1; !hard && other != end; ++other) {
      join(group->low_corner, other->low_corner);
      join(group->high_corner, other->high_corner);
    }
    group = end;
  }
  for (std::size_t i = 0; i < corners; ++i) parent[i] = find(static_cast<std::uint32_t>(i));
  return parent;
}

float bits_float(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The mesh as the converter's model, with the Assimp reader's change of
// axes and units (read_assimp.cpp): the same sums in double, one rounding.
void mesh_model(const qzm_mesh& mesh, PlainModel* model) {
  const double unit = mesh.meters_per_unit == 0.0 ? 1.0 : mesh.meters_per_unit;
  const bool y_up = mesh.up == 'y';
  // rows of the change: x, y, z of the output from x, y, z of the mesh
  double m[3][3] = {{unit, 0, 0}, {0, unit, 0}, {0, 0, unit}};
  if (y_up) {
    m[1][1] = 0;
    m[1][2] = -unit;
    m[2][1] = unit;
    m[2][2] = 0;
  }
  const bool identity = !y_up && unit == 1.0;
  const std::vector<std::uint32_t> fans =
      mesh.hard_edges != nullptr ? hard_edge_fans(mesh) : std::vector<std::uint32_t>{};
  PlainObject& object = model->objects.emplace_back();
  model->has_texture_coords = mesh.texcoords != nullptr ? 1 : 0;
  // (position index, u bits, v bits, fan) -> vertex, in order of first use
  std::map<std::array<std::uint32_t, 4>, std::uint32_t> vertices;
  object.corners.reserve(3 * static_cast<std::size_t>(mesh.face_count));
  for (std::size_t c = 0; c < 3 * static_cast<std::size_t>(mesh.face_count); ++c) {
    const std::uint32_t p = mesh.triangles[c];
    std::array<std::uint32_t, 4> key{p, 0, 0, 0};
    if (mesh.texcoords != nullptr) {
      // a pair is its value: -0 and +0 are one pair
      key[1] = value_bits(mesh.texcoords[2 * c]);
      key[2] = value_bits(mesh.texcoords[2 * c + 1]);
    }
    if (!fans.empty()) key[3] = fans[c];
    const auto [it, added] = vertices.emplace(key, static_cast<std::uint32_t>(object.positions.size()));
    object.corners.push_back(it->second);
    if (!added) continue;
    const float x = mesh.positions[3 * static_cast<std::size_t>(p)];
    const float y = mesh.positions[3 * static_cast<std::size_t>(p) + 1];
    const float z = mesh.positions[3 * static_cast<std::size_t>(p) + 2];
    if (identity) {
      object.positions.push_back(Vector3{x, y, z});
    } else {
      double out[3];
      for (int r = 0; r < 3; ++r) out[r] = m[r][0] * x + m[r][1] * y + m[r][2] * z + 0.0;
      object.positions.push_back(Vector3{to_single(out[0]), to_single(out[1]), to_single(out[2])});
    }
    if (mesh.texcoords != nullptr) object.texcoords.push_back(TexCoord{bits_float(key[1]), bits_float(key[2])});
  }
  if (mesh.smoothing != nullptr) object.smoothing.assign(mesh.smoothing, mesh.smoothing + mesh.face_count);
}

}  // namespace

extern "C" qzm_status qzm_convert_mesh_to_memory(const qzm_mesh* mesh, const qzm_options* options, uint8_t** data,
                                                 size_t* size, qzm_result* result) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  Report report;
  if (result != nullptr && result->size < RESULT_SIZE_1) return report.refuse("");
  report.caller = result;
  if (data == nullptr || size == nullptr) return report.refuse("no buffer to fill");
  if (mesh == nullptr) return report.refuse("no mesh");
  if (mesh->size < MESH_SIZE_1) return report.refuse("a mesh without its size");
  if ((mesh->positions == nullptr && mesh->vertex_count > 0) || (mesh->triangles == nullptr && mesh->face_count > 0)) {
    return report.refuse("no positions or no triangles");
  }
  if (mesh->up != 0 && mesh->up != 'y' && mesh->up != 'z') return report.refuse("up takes 'y' or 'z'");
  const double unit = mesh->meters_per_unit;
  if (unit != 0.0 && !(unit > 0.0 && unit <= 1e300)) return report.refuse("meters_per_unit is not a positive number");
  qzm_options chosen = options_as_given(options);
  if (chosen.size < OPTIONS_SIZE_1) return report.refuse("options without their size (qzm_options_init)");
  chosen.format = QZM_FORMAT_AUTO;
  chosen.up = 0;
  ConvertRequest request;
  if (!seam_options(chosen, &request.options, &report)) return report.filled.code;
  for (std::size_t c = 0; c < 3 * static_cast<std::size_t>(mesh->face_count); ++c) {
    if (mesh->triangles[c] >= mesh->vertex_count) {
      report.error = convert_status_words(CONVERT_ERR_MISSING_VERTEX);
      return report.end(QZM_ERR_MISSING_VERTEX);
    }
  }
  PlainModel model;
  try {
    mesh_model(*mesh, &model);
  } catch (const std::exception&) {
    report.error = convert_status_words(CONVERT_ERR_MEMORY);
    return report.end(QZM_ERR_MEMORY);
  }
  request.options.smoothing_groups = mesh->smoothing != nullptr;
  request.model = &model;
  request.libraries = convert_libraries();
  return run_request(request, nullptr, data, size, &report);
}
