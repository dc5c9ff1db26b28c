// The public C interface: QZM files read into plain arrays, and conversions
// reported as codes and messages.
#include "qzm/qzm.h"

#include <dlfcn.h>  // dladdr

#include <algorithm>
#include <cstddef>  // offsetof
#include <cstdio>
#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_libraries.h"
#include "convert/convert_words.h"
#include "convert/formats.h"
#include "convert/naming.h"
#include "convert/option_checks.h"
#include "mesh/array_mesh.h"
#include "writer/qzm_file.h"

// Keeps at most size - 1 bytes and always terminates, so size must be at least 1; a 10-character
// text into 8 bytes keeps 7 characters and the terminator.
static void copy_message(char* target, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// Writes the code and message only when an error struct is given; the code is returned either way.
static qzm_status fail(qzm_error* error, qzm_status code, const std::string& text) {
  if (error != nullptr) {
    error->code = code;
    copy_message(error->message, sizeof error->message, text.c_str());
  }
  return code;
}

// A fault kind not named in the switch falls through, like the face-index kind, to
// QZM_ERR_FACE_INDEX.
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
  // For 10 vertices and 4 faces: 2 * (30 + 12 + 12 + 30) = 168 bytes, plus 24 bytes of texture
  // coordinates when the flag is set.
  const std::size_t bytes = 2 * (3 * v + 3 * f + 3 * f + 3 * v) + texture_bytes;
  // One byte for an all-zero model keeps a null return meaning real failure and keeps positions
  // freeable.
  auto* block = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) return QZM_ERR_MEMORY;
  unsigned char* at = block;
  // Each call copies its section to the cursor and returns that section's start; the order of
  // calls fixes the layout, with positions at the block's base.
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

// Only the first fault reported by the file's checks decides the code and the text.
static qzm_status load_decoded(const QzmFile& file, qzm_model* model, qzm_error* error) {
  const std::vector<QzmFault> faults = qzm_file_faults(file, 1);
  if (!faults.empty()) return fail(error, fault_code(faults.front().kind), faults.front().text);
  if (fill_model(file, model) != QZM_OK) return fail(error, QZM_ERR_MEMORY, "not enough memory");
  // Success is written through fail as well, giving the caller QZM_OK and an empty message.
  return fail(error, QZM_OK, "");
}

// A caller may free the model after any failure, so it is emptied before
// anything else can fail.
extern "C" qzm_status qzm_load_memory(const void* data, size_t size, qzm_model* model, qzm_error* error) {
  // The model must exist before it can be emptied, so this check precedes the reset.
  if (model == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no model");
  *model = qzm_model{};
  // A null pointer is accepted only with size zero and then decodes as empty input.
  if (data == nullptr && size > 0) return fail(error, QZM_ERR_ARGUMENT, "no data");
  try {
    QzmFile file;
    qzm_decode(static_cast<const unsigned char*>(data), size, size, &file);
    return load_decoded(file, model, error);
  } catch (const std::exception&) {
    // Exceptions from decoding or checking become the memory status with a fixed message.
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
  // All arrays share the block starting at positions, so this single free releases them; the reset
  // makes a repeated call harmless.
  std::free(model->positions);  // the one allocation
  *model = qzm_model{};
}

// Returned by value; convert uses it whenever the caller passes no options.
extern "C" qzm_convert_options qzm_default_options(void) { return qzm_convert_options{QZM_FORMAT_AUTO, 0, 1}; }

// Both warning statuses map to QZM_OK, so a warned conversion still succeeds and its warnings
// travel in result->warnings; any status not listed falls out to QZM_ERR_FORMAT.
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

// QZM_FORMAT_AUTO, or a number the table of formats gives.
static bool known_format(int format) {
  FormatEntry entry;
  return format == QZM_FORMAT_AUTO || format_of_public_number(format, &entry);
}

// The format qzm's extension test gives a name (".ASC" wins over ".3DS"),
// unless the caller named one.
static InputFormat input_format_of(const char* input, int format) {
  FormatEntry entry;
  // Only a number the table knows wins; QZM_FORMAT_AUTO falls through to the name test.
  if (format_of_public_number(format, &entry)) return entry.format;
  return format_by_dos_name(input);
}

// Builds the format table on every call; a null name, an unknown name and any exception all give
// -1.
extern "C" int qzm_format_number(const char* name) {
  if (name == nullptr) return -1;
  try {
    const std::vector<FormatEntry> table = format_table(nullptr);
    const FormatEntry* entry = format_named(table, name);
    return entry != nullptr ? entry->public_number : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// The callers here set exactly one member: qzm_convert_file the output path, qzm_convert_to_memory
// the buffer.
struct Conversion {
  const char* output;                  // the file to write, or
  std::vector<unsigned char>* memory;  // the buffer to fill
};

// Fills the result; the message is the converter's text.
static qzm_status finish(ConvertStatus status, const char* output, qzm_convert_result* result) {
  // Without a result only the code is returned and no message is built.
  if (result == nullptr) return public_code(status);
  result->code = public_code(status);
  char text[sizeof result->message];
  // A failure's text comes from the converter and names the output, or an empty name when
  // converting to memory; a success lists the warnings run_steps put in result->warnings, one per
  // line.
  if (public_code(status) != QZM_OK) {
    format_status_message(status, output != nullptr ? output : "", text, sizeof text);
  } else {
    std::string lines;
    if (result->warnings & QZM_WARN_NORMALS) lines += convert_status_message(CONVERT_WARN_NORMALS);
    if (result->warnings & QZM_WARN_CLIPPED) {
      // The newline goes in only when a normals warning precedes, so two warnings give two lines
      // and one gives none.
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
  // The whole result is reset, so no counts or warnings from an earlier call survive a refusal.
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
    // The seam's warning bits are translated one by one into the public bits, so unknown seam bits
    // never reach the caller.
    result->warnings = 0;
    if (converted.warnings & CONVERT_WARNED_NORMALS) result->warnings |= QZM_WARN_NORMALS;
    if (converted.warnings & CONVERT_WARNED_CLIPPED) result->warnings |= QZM_WARN_CLIPPED;
  }
  return status;
}

static qzm_status convert(const char* input, const qzm_convert_options* options, const Conversion& target,
                          qzm_convert_result* result) {
  // Runs before the result is reset; argument_fault resets the result itself.
  if (input == nullptr) return argument_fault("no input name", result);
  const qzm_convert_options chosen = options != nullptr ? *options : qzm_default_options();
  if (!known_format(chosen.format)) return argument_fault("unknown format", result);
  // Reset here so finish reads zero warnings on the format and scale exits, which never reach
  // run_steps.
  if (result != nullptr) *result = qzm_convert_result{};
  const InputFormat format = input_format_of(input, chosen.format);
  // The explicit unknown case stops before the scale is looked at.
  if (format == FORMAT_UNKNOWN) return finish(CONVERT_ERR_FORMAT, target.output, result);
  std::int32_t scale = 1;
  // The caller's scale is checked and converted into an int32_t; a bad one ends with its own
  // status and nothing is converted.
  const ConvertStatus scale_status = convert_scale_factor(chosen.scale, &scale);
  if (scale_status != CONVERT_OK) return finish(scale_status, target.output, result);
  ConvertStatus status;
  try {
    status = run_steps(input, format, chosen.center != 0, scale, target, result);
  } catch (const std::exception&) {
    // An exception from the conversion steps is reported as the memory status through finish.
    status = CONVERT_ERR_MEMORY;
  }
  return finish(status, target.output, result);
}

extern "C" qzm_status qzm_convert_file(const char* input, const char* output, const qzm_convert_options* options,
                                       qzm_convert_result* result) {
  // Refused here because, without a path, the Conversion would name neither a file nor a buffer.
  if (output == nullptr) return argument_fault("no output name", result);
  return convert(input, options, Conversion{output, nullptr}, result);
}

extern "C" qzm_status qzm_convert_to_memory(const char* input, const qzm_convert_options* options, uint8_t** data,
                                            size_t* size, qzm_convert_result* result) {
  // Outputs are cleared first, so every failure leaves the caller with a null buffer and size
  // zero.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) return argument_fault("no buffer to fill", result);
  std::vector<unsigned char> bytes;
  const qzm_status code = convert(input, options, Conversion{nullptr, &bytes}, result);
  if (code != QZM_OK) return code;
  // The bytes are copied into malloc memory so the caller can release them with qzm_free_buffer.
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  // Only code and message are rewritten; the counts and warnings already in the result stay.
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
  // The enum's bytes are copied into an int so the switch never loads a value outside the enum's
  // range.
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
  // Any int that matches no case, including codes from later versions, gets this text.
  return "unknown status";
}

// ---------------------------------------------------------------- every input

extern "C" void qzm_options_init(qzm_options* options) {
  if (options == nullptr) return;
  *options = qzm_options{};
  // This size tells options_as_given how far the struct reaches.
  options->size = sizeof *options;
  options->format = QZM_FORMAT_AUTO;
  options->scale = 1;
  options->crease = -1.0;
}

// A caller built before the records came gives a struct of the first
// version's size, which qzm_result_init must not overrun.
#undef qzm_result_init
extern "C" void qzm_result_init(qzm_result* result) {
  // Passes the first version's size, which the static_assert below fixes at 1168 bytes.
  qzm_result_init_size(result, offsetof(qzm_result, message_count));
}

extern "C" void qzm_result_init_size(qzm_result* result, uint32_t size) {
  // A size too small to hold the size field leaves the struct untouched; otherwise at most sizeof
  // *result bytes are zeroed even when the caller claims more, and the caller's own size is kept.
  if (result == nullptr || size < sizeof result->size) return;
  std::memset(static_cast<void*>(result), 0, std::min<std::size_t>(size, sizeof *result));
  result->size = size;
}

namespace {

// The records' numbers are the seam's.
static_assert(QZM_MESSAGE_ERROR == MESSAGE_ERROR && QZM_MESSAGE_TOO_LARGE == MESSAGE_TOO_LARGE &&
              QZM_MESSAGE_FACE_BUDGET == MESSAGE_FACE_BUDGET && QZM_MESSAGE_NOT_FINITE == MESSAGE_NOT_FINITE &&
              QZM_MESSAGE_DROPPED == MESSAGE_DROPPED && QZM_MESSAGE_NO_GROUPS_FORMAT == MESSAGE_NO_GROUPS_FORMAT &&
              QZM_MESSAGE_FITTED == MESSAGE_FITTED && QZM_MESSAGE_OPTIMIZED == MESSAGE_OPTIMIZED &&
              QZM_MESSAGE_NO_GROUPS_IN_FILE == MESSAGE_NO_GROUPS_IN_FILE &&
              QZM_MESSAGE_AUTO_SCALE == MESSAGE_AUTO_SCALE && QZM_MESSAGE_GRID == MESSAGE_GRID &&
              QZM_MESSAGE_TILES == MESSAGE_TILES && QZM_MESSAGE_NORMALS == MESSAGE_NORMALS &&
              QZM_MESSAGE_CLIPPED == MESSAGE_CLIPPED);
// Severities and hints are copied into the public records as plain numbers, so both enums must
// keep equal values.
static_assert(QZM_SEVERITY_NOTE == SEVERITY_NOTE && QZM_SEVERITY_WARNING == SEVERITY_WARNING &&
              QZM_SEVERITY_ERROR == SEVERITY_ERROR);
static_assert(QZM_HINT_NONE == HINT_NONE && QZM_HINT_SCALE_AUTO == HINT_SCALE_AUTO && QZM_HINT_FIT == HINT_FIT &&
              QZM_HINT_MAX_FACES == HINT_MAX_FACES && QZM_HINT_SMOOTHING_GROUPS == HINT_SMOOTHING_GROUPS);

// The first versions' sizes: a caller's struct is never smaller.
constexpr std::uint32_t OPTIONS_SIZE_1 = offsetof(qzm_options, allow_external_files);
// Everything before message_count is the first version of qzm_result; convert_any refuses a result
// smaller than this.
constexpr std::uint32_t RESULT_SIZE_1 = offsetof(qzm_result, message_count);
static_assert(RESULT_SIZE_1 == 1168, "the first version's qzm_result keeps its layout");
// The mesh's first version is the whole current struct, so a smaller size field is refused.
constexpr std::uint32_t MESH_SIZE_1 = sizeof(qzm_mesh);

// The result as this library fills it, copied to the caller's as far as its
// size reaches.
struct Report {
  // The full result is built here and the caller gets only the prefix its size allows.
  qzm_result filled{};
  // Null means nothing is copied out, used when the caller's result is missing or too small.
  qzm_result* caller = nullptr;
  std::vector<ConvertMessage> messages;  // the seam's, in order
  std::vector<std::string> notes, warnings;
  std::string error;

  // On success the message is rebuilt from the notes, then the warnings, each line prefixed, such
  // as "note: a\nwarning: b", and error is ignored; on failure the message is the error text.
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
    fill_messages(code);
    if (caller != nullptr) {
      const std::uint32_t size = caller->size;
      // The copied size field holds the caller's own size, not this build's.
      filled.size = size;
      std::memcpy(caller, &filled, std::min<std::size_t>(size, sizeof filled));
    }
    return code;
  }
  // The records: the seam's, and a failure found outside it as one more
  // error record.
  void fill_messages(qzm_status code) {
    // Works on a copy, so messages stays as the seam gave it and end can run more than once.
    std::vector<ConvertMessage> told = messages;
    const bool has_error =
        std::any_of(told.begin(), told.end(), [](const ConvertMessage& m) { return m.severity == SEVERITY_ERROR; });
    // An extra record is added only for a failure that carries text but no error record from the
    // seam.
    if (code != QZM_OK && !has_error && !error.empty()) {
      ConvertMessage failure;
      failure.sentence = error;
      told.push_back(failure);
    }
    filled.message_count = 0;
    for (const ConvertMessage& m : told) {
      // Records past QZM_MESSAGE_MAX are dropped and the count stays at the maximum.
      if (filled.message_count == QZM_MESSAGE_MAX) break;
      qzm_message& out = filled.messages[filled.message_count++];
      out = qzm_message{};
      out.kind = m.kind;
      out.severity = m.severity;
      out.option = m.option;
      // hint_at is clamped to the sentence's length, so it never points past the text it indexes.
      out.hint_at = static_cast<std::uint32_t>(std::min(m.hint_at, m.sentence.size()));
      out.option_value = m.hint_value;
      std::copy(std::begin(m.figures), std::end(m.figures), out.figures);
      copy_message(out.hint, sizeof out.hint, m.hint.c_str());
      copy_message(out.sentence, sizeof out.sentence, m.sentence.c_str());
    }
  }
  // Sets the error text and ends as an argument error, returning that code.
  qzm_status refuse(const std::string& text) {
    error = text;
    return end(QZM_ERR_ARGUMENT);
  }
};

// The caller's options as far as its size reaches; the fields of later
// versions keep qzm_options_init's values.
qzm_options options_as_given(const qzm_options* given) {
  // Starts from qzm_options_init's values, so fields the caller's size does not reach keep their
  // defaults.
  qzm_options options;
  qzm_options_init(&options);
  if (given == nullptr) return options;
  const std::uint32_t size = given->size;
  // Copies no more than this struct holds even when the caller's size is larger.
  std::memcpy(&options, given, std::min<std::size_t>(size, sizeof options));
  options.size = size;  // too small is refused by it
  return options;
}

// The options as the seam takes them, checked by the seam's rules.
bool seam_options(const qzm_options& given, ConvertOptions* options, Report* report) {
  // An older struct without its size set falls below the first version's size and is refused
  // before any field is read.
  if (given.size < OPTIONS_SIZE_1) return report->refuse("options without their size (qzm_options_init)"), false;
  if (!known_format(given.format)) {
    return report->refuse(option_fault_words(OptionFault{OptionRule::unknown_format, ConvertOption::format})), false;
  }
  // an int the seam's char cannot hold is no axis either
  const bool up_fits = given.up >= -128 && given.up <= 127;
  // Out-of-range ints become '?' rather than wrapping into another character.
  options->up = up_fits ? static_cast<char>(given.up) : '?';
  options->crease = given.crease;
  options->max_faces = given.max_faces;
  options->fit = given.fit != 0;
  options->optimize = given.optimize != 0;
  options->auto_scale = given.auto_scale != 0;
  options->scale = given.scale;
  // The fields the checks judge are copied before this call; the rest are set only after it
  // passes.
  const OptionFault fault = convert_check_options(options, convert_libraries());
  if (!fault.ok()) {
    report->error = option_fault_words(fault);
    report->end(fault.status != CONVERT_OK ? public_code(fault.status) : QZM_ERR_ARGUMENT);
    return false;
  }
  // A checked scale is replaced by 1 when auto_scale is on.
  if (options->auto_scale) options->scale = 1;
  options->center = given.center != 0;
  options->smoothing_groups = given.smoothing_groups != 0;
  // Every negative crease is normalised to -1.0.
  options->crease = given.crease >= 0.0 ? given.crease : -1.0;
  options->allow_external_files = given.allow_external_files != 0;
  // as qzmtool: a file of nothing is an error, and the grid's losses are told
  options->refuse_empty = true;
  // These two are always set, whatever the caller passed.
  options->measure_grid = true;
  return true;
}

// A figure goes into its field of qzm_result unchanged: the same type, or
// a flag into an int32_t.
template <class From, class To>
void put(To* field, const From& figure) {
  // Compiles only for the same type, a bool into an int32_t, or integers of equal size and
  // signedness, so no figure is silently widened, narrowed or changed in sign.
  static_assert(std::is_same_v<From, To> || (std::is_same_v<From, bool> && std::is_same_v<To, std::int32_t>) ||
                    (std::is_integral_v<From> && std::is_integral_v<To> && sizeof(From) == sizeof(To) &&
                     std::is_signed_v<From> == std::is_signed_v<To>),
                "a figure and its field of qzm_result differ in type");
  *field = static_cast<To>(figure);
}

// Every figure that qzm_result has a field for (figures.def's c_field).
void fill_figures(const ConvertFigures& figures, qzm_result* result) {
// Each FIGURE in figures.def expands its c_field: IN_C copies figures.name into its result field
// through put, while NOT_IN_C discards it.
#define IN_C(field) put(&result->field, figure);
#define NOT_IN_C (void)figure;
#define FIGURE(type, name, initial, c_field, json_key, doc) \
  {                                                         \
    const auto& figure = figures.name;                      \
    c_field                                                 \
  }
#include "convert/figures.def"
#undef FIGURE
#undef NOT_IN_C
#undef IN_C
}

// qzmtool convert's words for a conversion's figures (convert_report.cpp).
void tell(const ConvertRequest& request, const ConvertResult& r, Report* report) {
  // Figures and records are filled whether or not the conversion succeeded, so a failure's counts
  // still reach the caller.
  report->filled.warnings = r.warnings;
  fill_figures(r, &report->filled);
  report->messages = convert_result_messages(request, r);
  ConvertWords words;
  // The words are derived from the records, so they must be built after report->messages is set.
  convert_words_of(report->messages, &words);
  report->error = words.error;
  report->warnings = words.warnings;
  report->notes = words.notes;
}

// A member of qzm_result described by its own type.
template <class T>
qzm_field field_of(const char* name, std::size_t offset, bool figure) {
  // The figure flag is stored as 1 or 0; the type field starts at 0 and is chosen below from T.
  qzm_field field{name, static_cast<std::uint32_t>(offset), sizeof(T), 0, figure ? 1 : 0};
  if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) {
    field.type = QZM_FIELD_TEXT;
  } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, qzm_message>) {
    field.type = QZM_FIELD_MESSAGES;
  } else if constexpr (std::is_floating_point_v<T>) {
    field.type = QZM_FIELD_REAL;
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a member qzm_result_fields cannot describe");
    // Enums are reported as signed ints along with signed integers; the others count as unsigned.
    field.type = std::is_signed_v<T> || std::is_enum_v<T> ? QZM_FIELD_INT : QZM_FIELD_UINT;
  }
  return field;
}

// The member's name is stringified, so each entry's name always matches the struct member it
// measures.
#define QZM_RESULT_FIELD(member, figure) \
  field_of<decltype(qzm_result::member)>(#member, offsetof(qzm_result, member), figure)

std::vector<qzm_field> result_fields() {
  // The fixed members are listed here, then every figure that figures.def marks IN_C is appended
  // with its figure flag set.
  std::vector<qzm_field> fields = {
      QZM_RESULT_FIELD(size, false),     QZM_RESULT_FIELD(code, false),          QZM_RESULT_FIELD(warnings, false),
      QZM_RESULT_FIELD(message, false),  QZM_RESULT_FIELD(message_count, false), QZM_RESULT_FIELD(reserved, false),
      QZM_RESULT_FIELD(messages, false),
  };
#define IN_C(member) fields.push_back(QZM_RESULT_FIELD(member, true));
#define NOT_IN_C
#define FIGURE(type, name, initial, c_field, json_key, doc) c_field
#include "convert/figures.def"
#undef FIGURE
#undef NOT_IN_C
#undef IN_C
  // Sorted by offset, so the list follows the struct's layout whatever order figures.def uses.
  std::sort(fields.begin(), fields.end(), [](const qzm_field& a, const qzm_field& b) { return a.offset < b.offset; });
  return fields;
}

// Runs the seam and hands the bytes over in a buffer the caller frees.
qzm_status run_request(const ConvertRequest& request, const char* output, uint8_t** data, std::size_t* size,
                       Report* report) {
  std::vector<unsigned char> bytes;
  ConvertSink sink;
  sink.path = output;
  // The byte buffer is attached only when there is no output path.
  if (output == nullptr) sink.bytes = &bytes;
  ConvertResult converted;
  try {
    convert_run(request, sink, &converted);
  } catch (const std::exception&) {
    // An exception from the seam is recorded as the memory status, and the report is still told
    // below.
    converted.status = CONVERT_ERR_MEMORY;
  }
  // Runs before the status check, so failures also carry their records and figures.
  tell(request, converted, report);
  // Any status other than CONVERT_OK ends here with its public code.
  if (converted.status != CONVERT_OK) return report->end(public_code(converted.status));
  if (output == nullptr) {
    // Empty output still gets a one-byte, non-null buffer, so the caller frees a valid pointer and
    // reads size 0.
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
// format option; the file's content is not looked at.
bool choose_format(const char* input, const qzm_options& options, InputFormat* format, Report* report) {
  // Built once on the first call, with the available libraries, and kept for later calls.
  static const std::vector<FormatEntry> table = format_table(convert_libraries());
  FormatQuestion question;
  question.path = input;
  FormatEntry named;
  // A known format number is passed on as that format's name; QZM_FORMAT_AUTO leaves the
  // question's format unset.
  if (format_of_public_number(options.format, &named)) question.format = named.name;
  question.table = &table;
  const FormatChoice choice = convert_choose_format(question);
  *format = choice.format;
  if (choice.problem == FormatProblem::none) return true;
  // The hint is added only when the name has no extension.
  report->error = choice.problem == FormatProblem::no_extension ? choice.words + " (use --format 3ds or --format asc)"
                                                                : choice.words;
  report->end(QZM_ERR_FORMAT);
  return false;
}

// The import worker: the program QZM_WORKER names, else qzm-worker beside
// this library (or the program it is linked into).
std::string worker_program() {
  // A non-empty QZM_WORKER wins; an empty value is treated as unset.
  const char* named = std::getenv("QZM_WORKER");
  if (named != nullptr && named[0] != '\0') return named;
  Dl_info found{};
  // dladdr on a function defined here gives the file it was loaded from; without that, the bare
  // program name is returned.
  if (dladdr(reinterpret_cast<void*>(&qzm_options_init), &found) == 0 || found.dli_fname == nullptr) {
    return "qzm-worker";
  }
  const std::string library = found.dli_fname;
  const std::size_t slash = library.find_last_of('/');
  // A library at lib/libqzm.so gives lib/qzm-worker; a name with no slash gives qzm-worker alone.
  return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + "qzm-worker";
}

qzm_status convert_any(const char* input, const char* output, const qzm_options* given, uint8_t** data,
                       std::size_t* size, qzm_result* result) {
  Report report;
  const qzm_options chosen = options_as_given(given);
  // A result smaller than the first version is never written; the refusal only returns the code.
  if (result != nullptr && result->size < RESULT_SIZE_1) {
    report.caller = nullptr;
    return report.refuse("");
  }
  report.caller = result;
  if (input == nullptr) return report.refuse("no input name");
  if (output == nullptr && data == nullptr) return report.refuse("no output name");
  ConvertRequest request;
  // seam_options and choose_format end the report themselves, so only the code stored in it is
  // returned.
  if (!seam_options(chosen, &request.options, &report)) return report.filled.code;
  if (!choose_format(input, chosen, &request.format, &report)) return report.filled.code;
  request.path = input;
  request.libraries = convert_libraries();
  ImportIsolation isolation;
  // isolation keeps worker's c_str pointer, so the string must live until run_request returns.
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
  // Refused before convert_any, which would otherwise take a null output as a request for memory.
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

extern "C" const qzm_field* qzm_result_fields(uint32_t* count) {
  // Built on the first call; the returned pointer stays valid for the life of the program.
  static const std::vector<qzm_field> fields = result_fields();
  if (count != nullptr) *count = static_cast<uint32_t>(fields.size());
  return fields.data();
}

// ---------------------------------------------------------------- a caller's mesh

namespace {

// The caller's mesh as the seam's view: what the checks let through.
ArrayMesh array_mesh(const qzm_mesh& mesh) {
  ArrayMesh view;
  view.vertex_count = mesh.vertex_count;
  view.face_count = mesh.face_count;
  // Any value but 'y' becomes 'z', and zero reaches this point as 'z'.
  view.up = mesh.up == 'y' ? 'y' : 'z';
  view.positions = mesh.positions;
  view.triangles = mesh.triangles;
  view.texcoords = mesh.texcoords;
  view.smoothing = mesh.smoothing;
  view.hard_edges = mesh.hard_edges;
  // Zero means unset and is read as one meter per unit.
  view.meters_per_unit = mesh.meters_per_unit == 0.0 ? 1.0 : mesh.meters_per_unit;
  return view;
}

}  // namespace

extern "C" qzm_status qzm_convert_mesh_to_memory(const qzm_mesh* mesh, const qzm_options* options, uint8_t** data,
                                                 size_t* size, qzm_result* result) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  Report report;
  // A result too small for the first version gets no copy; the refusal only returns the code.
  if (result != nullptr && result->size < RESULT_SIZE_1) return report.refuse("");
  report.caller = result;
  if (data == nullptr || size == nullptr) return report.refuse("no buffer to fill");
  if (mesh == nullptr) return report.refuse("no mesh");
  if (mesh->size < MESH_SIZE_1) return report.refuse("a mesh without its size");
  // Null arrays are accepted only when their count is zero.
  if ((mesh->positions == nullptr && mesh->vertex_count > 0) || (mesh->triangles == nullptr && mesh->face_count > 0)) {
    return report.refuse("no positions or no triangles");
  }
  if (mesh->up != 0 && mesh->up != 'y' && mesh->up != 'z') return report.refuse("up takes 'y' or 'z'");
  const double unit = mesh->meters_per_unit;
  // Written as a negation, so NaN, whose comparisons are all false, is refused along with
  // negatives and infinity.
  if (unit != 0.0 && !(unit > 0.0 && unit <= 1e300)) return report.refuse("meters_per_unit is not a positive number");
  qzm_options chosen = options_as_given(options);
  if (chosen.size < OPTIONS_SIZE_1) return report.refuse("options without their size (qzm_options_init)");
  // Format and up are forced because there is no file to name a format, and the mesh's up goes in
  // through array_mesh.
  chosen.format = QZM_FORMAT_AUTO;
  chosen.up = 0;
  ConvertRequest request;
  if (!seam_options(chosen, &request.options, &report)) return report.filled.code;
  // the caller's masks are its smoothing groups
  request.options.smoothing_groups = mesh->smoothing != nullptr;
  // arrays must outlive the request that points to it, and does, since run_request returns within
  // this scope; smoothing_groups was set just above from whether the mesh has masks, overriding
  // the caller's option.
  const ArrayMesh arrays = array_mesh(*mesh);
  request.arrays = &arrays;
  request.libraries = convert_libraries();
  return run_request(request, nullptr, data, size, &report);
}
