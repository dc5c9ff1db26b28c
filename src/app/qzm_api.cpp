// The public C interface: QZM files read into plain arrays, and conversions
// reported as codes and messages.
#include "qzm/qzm.h"

#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy
#include <exception>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"
#include "convert/naming.h"
#include "writer/qzm_file.h"

// Copies at most size - 1 characters and always writes the terminator, so size must be at least
// one. For example, a ten-character text into an 8-byte buffer keeps 7 characters and the NUL.
static void copy_message(char* target, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// Writes the code and message only when the caller passed an error block, and returns the code
// either way. load_decoded also calls it with QZM_OK and an empty text, so a successful load
// leaves an empty message.
static qzm_status fail(qzm_error* error, qzm_status code, const std::string& text) {
  if (error != nullptr) {
    error->code = code;
    copy_message(error->message, sizeof error->message, text.c_str());
  }
  return code;
}

// QZM_FAULT_FACE_INDEX, and any value not listed, falls through to QZM_ERR_FACE_INDEX.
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
  // Each count covers three 16-bit values, 6 bytes per vertex or face, and texture pairs take 6
  // bytes per face. For example, v = 4 and f = 2 with textures gives 2 * (12 + 6 + 6 + 12) + 12 =
  // 84 bytes.
  const std::size_t v = file.vertex_count;
  const std::size_t f = file.face_count;
  const std::size_t texture_bytes = file.texture_flag ? 6 * f : 0;
  const std::size_t bytes = 2 * (3 * v + 3 * f + 3 * f + 3 * v) + texture_bytes;
  // A model with no vertices or faces still gets a 1-byte block, so a null result means only that
  // memory ran out.
  auto* block = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) return QZM_ERR_MEMORY;
  unsigned char* at = block;
  // Hands out consecutive slices of the block and returns where each one starts. The copy is
  // skipped for an empty section, whose vector may have no storage.
  auto take = [&at](const void* source, std::size_t count) {
    if (count > 0) std::memcpy(at, source, count);
    unsigned char* start = at;
    at += count;
    return start;
  };
  model->flags = file.flags;
  model->vertex_count = file.vertex_count;
  model->face_count = file.face_count;
  // Positions are taken first, so they start at the block itself; qzm_free_model relies on this
  // and frees only this pointer.
  model->positions = reinterpret_cast<int16_t*>(take(file.positions.data(), 6 * v));
  model->faces = reinterpret_cast<uint16_t*>(take(file.faces.data(), 6 * f));
  model->face_normals = reinterpret_cast<int16_t*>(take(file.face_normals.data(), 6 * f));
  model->vertex_normals = reinterpret_cast<int16_t*>(take(file.vertex_normals.data(), 6 * v));
  model->texcoords = file.texture_flag ? reinterpret_cast<uint8_t*>(take(file.texcoords.data(), texture_bytes)) : nullptr;
  return QZM_OK;
}

// Only the first fault's kind and text reach the caller. The model stays empty on a fault, because
// both loaders cleared it beforehand.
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
  // Null data with size 0 is not refused here and goes on to the decoder.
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
      // The message names the path and is cut to the error block's size by copy_message.
      return fail(error, QZM_ERR_OPEN, std::string("cannot open or read ") + path);
    }
    return load_decoded(file, model, error);
  } catch (const std::exception&) {
    return fail(error, QZM_ERR_MEMORY, "not enough memory");
  }
}

// Freeing positions releases the whole block. Because the loaders clear the model before failing,
// freeing after a failed load or freeing twice passes a null pointer to std::free, which does
// nothing.
extern "C" void qzm_free_model(qzm_model* model) {
  if (model == nullptr) return;
  std::free(model->positions);  // the one allocation
  *model = qzm_model{};
}

// The braced values go to the struct's fields in declaration order: format automatic, and the two
// integers 0 and 1.
extern "C" qzm_convert_options qzm_default_options(void) { return qzm_convert_options{QZM_FORMAT_AUTO, 0, 1}; }

// Warnings count as success, because they travel in result->warnings. The three save failures
// share QZM_ERR_SAVE, and a format error or any unlisted value becomes QZM_ERR_FORMAT.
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

// convert checks this before naming the format, so an out-of-range number is an argument error
// rather than a format error.
static bool known_format(int format) {
  return format == QZM_FORMAT_AUTO || format == QZM_FORMAT_3DS || format == QZM_FORMAT_ASC;
}

// The format qzm's extension test gives a name: ".ASC" wins over ".3DS".
static InputFormat input_format_of(const char* input, int format) {
  // An explicit format overrides the name. Automatic relies on the name test, which may give
  // FORMAT_UNKNOWN, and convert then reports CONVERT_ERR_FORMAT.
  if (format == QZM_FORMAT_3DS) return FORMAT_3DS;
  if (format == QZM_FORMAT_ASC) return FORMAT_ASC;
  return format_by_dos_name(input);
}

// Each public entry sets exactly one member: qzm_convert_file the output name,
// qzm_convert_to_memory the buffer.
struct Conversion {
  const char* output;                  // the file to write, or
  std::vector<unsigned char>* memory;  // the buffer to fill
};

// Fills the result; the message is the converter's text.
static qzm_status finish(ConvertStatus status, const char* output, qzm_convert_result* result) {
  // result->warnings must already hold run_steps' bits, or zero from convert's reset. On success
  // the message holds one line per warning, joined by a newline, and is empty when there are none.
  // On failure it holds the formatted status with the output name, or an empty name for memory
  // output.
  if (result == nullptr) return public_code(status);
  result->code = public_code(status);
  // Sized like result->message, so the final copy never truncates.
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
  // Resets the whole result, so counts and warnings read zero beside the argument code.
  if (result != nullptr) {
    *result = qzm_convert_result{};
    result->code = QZM_ERR_ARGUMENT;
    copy_message(result->message, sizeof result->message, text);
  }
  return QZM_ERR_ARGUMENT;
}

// The counts are copied even when the conversion fails, because convert_run reports them as far as
// it got. Only the normals and clipped warning bits have public flags; any other converter warning
// is dropped here.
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
  // A null options pointer means qzm_default_options.
  const qzm_convert_options chosen = options != nullptr ? *options : qzm_default_options();
  if (!known_format(chosen.format)) return argument_fault("unknown format", result);
  // Cleared only after the argument checks, since argument_fault resets the result itself.
  if (result != nullptr) *result = qzm_convert_result{};
  const InputFormat format = input_format_of(input, chosen.format);
  if (format == FORMAT_UNKNOWN) return finish(CONVERT_ERR_FORMAT, target.output, result);
  std::int32_t scale = 1;
  // Zero is refused, and so is any value above MAX_SCALE_FACTOR; a negative value passes this
  // check. For example, a scale of 0 gives CONVERT_ERR_SCALE_INVALID, which finish turns into
  // QZM_ERR_SCALE_INVALID.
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
  // Checked before convert, so a missing output is reported ahead of a missing input.
  if (output == nullptr) return argument_fault("no output name", result);
  return convert(input, options, Conversion{output, nullptr}, result);
}

extern "C" qzm_status qzm_convert_to_memory(const char* input, const qzm_convert_options* options, uint8_t** data,
                                            size_t* size, qzm_convert_result* result) {
  // Both outputs are cleared first, so on every failure the caller sees a null buffer and size 0.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) return argument_fault("no buffer to fill", result);
  std::vector<unsigned char> bytes;
  const qzm_status code = convert(input, options, Conversion{nullptr, &bytes}, result);
  if (code != QZM_OK) return code;
  // The copy belongs to the caller and is released with qzm_free_buffer, whose std::free matches
  // this malloc.
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (copy == nullptr) {
    if (result != nullptr) {
      // Overwrites the success that finish already stored, reusing the converter's own memory
      // text.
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
    case QZM_OK: return "no error";
    case QZM_ERR_OPEN: return "the file does not open or cannot be read";
    case QZM_ERR_MAGIC: return "not a QZM file: wrong magic";
    case QZM_ERR_FLAGS: return "unknown flags";
    case QZM_ERR_SHORT: return "the file is shorter than its counts imply";
    case QZM_ERR_LONG: return "the file is longer than its counts imply";
    case QZM_ERR_FACE_INDEX: return "a face index is not below the vertex count";
    case QZM_ERR_MEMORY: return convert_status_message(CONVERT_ERR_MEMORY);
    case QZM_ERR_ARGUMENT: return "a missing or unknown argument";
    case QZM_ERR_INPUT_OPEN: return convert_status_message(CONVERT_ERR_OPEN);
    case QZM_ERR_INPUT_READ: return convert_status_message(CONVERT_ERR_READ);
    case QZM_ERR_TOO_LARGE: return convert_status_message(CONVERT_ERR_TOO_LARGE);
    case QZM_ERR_MISSING_VERTEX: return convert_status_message(CONVERT_ERR_MISSING_VERTEX);
    case QZM_ERR_FORMAT: return convert_status_message(CONVERT_ERR_FORMAT);
    case QZM_ERR_SCALE_INVALID: return convert_status_message(CONVERT_ERR_SCALE_INVALID);
    case QZM_ERR_SCALE_TOO_LARGE: return convert_status_message(CONVERT_ERR_SCALE_TOO_LARGE);
    case QZM_ERR_SAVE: return "Error Saving";
  }
  // Any int outside the listed codes lands here.
  return "unknown status";
}
