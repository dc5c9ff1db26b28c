// The first conversion interface: a .3DS or .ASC file with qzm's options,
// names and messages.
#include <cstdint>
#include <cstdlib>  // std::malloc
#include <cstring>  // std::memcpy
#include <exception>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"
#include "convert/formats.h"
#include "lib/options.h"
#include "lib/result.h"
#include "qzm/qzm.h"

using libqzm::copy_message;
using libqzm::public_code;

namespace {

// The format qzm's extension test gives a name (".ASC" wins over ".3DS"),
// unless the caller named one.
InputFormat input_format_of(const char* input, int format) {
  // A format number the caller named and the table knows wins. Otherwise the extension test
  // decides, and it may give FORMAT_UNKNOWN, which convert turns into a format error.
  FormatEntry entry;
  if (format_of_public_number(format, &entry)) return entry.format;
  return format_by_dos_name(input);
}

// Exactly one member is set: the file form passes {output, nullptr} and the memory form passes
// {nullptr, &bytes}.
struct Conversion {
  const char* output;                  // the file to write, or
  std::vector<unsigned char>* memory;  // the buffer to fill
};

// Fills the result; the message is the converter's text.
qzm_status finish(ConvertStatus status, const char* output, qzm_convert_result* result) {
  // Without a result, only the code is returned.
  if (result == nullptr) return public_code(status);
  result->code = public_code(status);
  char text[sizeof result->message];
  if (public_code(status) != QZM_OK) {
    // A failure's text names the output file, or an empty name when the target is memory.
    format_status_message(status, output != nullptr ? output : "", text, sizeof text);
  } else {
    std::string lines;
    // On success the message lists the warnings run_steps set, one per line, and is empty when
    // there are none. With both warnings set, it is the normals text, a newline, then the clipped
    // text.
    if (result->warnings & QZM_WARN_NORMALS) lines += convert_status_message(CONVERT_WARN_NORMALS);
    if (result->warnings & QZM_WARN_CLIPPED) {
      lines += lines.empty() ? "" : "\n";
      lines += convert_status_message(CONVERT_WARN_CLIPPED);
    }
    copy_message(text, sizeof text, lines.c_str());
  }
  // The text goes through a local buffer of the message's size.
  copy_message(result->message, sizeof result->message, text);
  return result->code;
}

// A call the library refuses before converting anything.
qzm_status argument_fault(const char* text, qzm_convert_result* result) {
  // The whole result is reset, so nothing from the caller's earlier contents survives a refusal.
  if (result != nullptr) {
    *result = qzm_convert_result{};
    result->code = QZM_ERR_ARGUMENT;
    copy_message(result->message, sizeof result->message, text);
  }
  return QZM_ERR_ARGUMENT;
}

ConvertStatus run_steps(const char* input, InputFormat format, bool center, std::int32_t scale,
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
  // Counts and warnings are filled even when the status is an error. The converter's warning flags
  // map one by one onto the public QZM_WARN bits.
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

qzm_status convert(const char* input, const qzm_convert_options* options, const Conversion& target,
                   qzm_convert_result* result) {
  if (input == nullptr) return argument_fault("no input name", result);
  // Null options mean the defaults from qzm_default_options.
  const qzm_convert_options chosen = options != nullptr ? *options : qzm_default_options();
  // An unknown format number is refused before any conversion; argument_fault resets the result
  // itself.
  if (!libqzm::known_format(chosen.format)) return argument_fault("unknown format", result);
  // The result is zeroed before the format and scale checks, so those early failures leave every
  // count at 0.
  if (result != nullptr) *result = qzm_convert_result{};
  const InputFormat format = input_format_of(input, chosen.format);
  if (format == FORMAT_UNKNOWN) return finish(CONVERT_ERR_FORMAT, target.output, result);
  std::int32_t scale = 1;
  // A scale the converter rejects ends the call with its own status and message.
  const ConvertStatus scale_status = convert_scale_factor(chosen.scale, &scale);
  if (scale_status != CONVERT_OK) return finish(scale_status, target.output, result);
  ConvertStatus status;
  // Any std::exception the conversion throws, such as std::bad_alloc, is reported as a memory
  // error rather than leaving the C interface.
  try {
    status = run_steps(input, format, chosen.center != 0, scale, target, result);
  } catch (const std::exception&) {
    status = CONVERT_ERR_MEMORY;
  }
  return finish(status, target.output, result);
}

}  // namespace

// The values go to qzm_convert_options' members in their declared order.
extern "C" qzm_convert_options qzm_default_options(void) { return qzm_convert_options{QZM_FORMAT_AUTO, 0, 1}; }

extern "C" int qzm_format_number(const char* name) {
  if (name == nullptr) return -1;
  try {
    // The table is built without libraries on each call. An exception and an unknown name both
    // give -1.
    const std::vector<FormatEntry> table = format_table(nullptr);
    const FormatEntry* entry = format_named(table, name);
    return entry != nullptr ? entry->public_number : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// The second macro makes the version macros expand before # turns them to text: a major of 1 and a
// minor of 4 give "1.4".
#define QZM_TEXT_OF(x) #x
#define QZM_TEXT(x) QZM_TEXT_OF(x)
extern "C" const char* qzm_version(void) { return QZM_TEXT(QZM_VERSION_MAJOR) "." QZM_TEXT(QZM_VERSION_MINOR); }

extern "C" qzm_status qzm_convert_file(const char* input, const char* output, const qzm_convert_options* options,
                                       qzm_convert_result* result) {
  if (output == nullptr) return argument_fault("no output name", result);
  return convert(input, options, Conversion{output, nullptr}, result);
}

extern "C" qzm_status qzm_convert_to_memory(const char* input, const qzm_convert_options* options, uint8_t** data,
                                            size_t* size, qzm_convert_result* result) {
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  // Both pointers are needed, since the call must return the buffer and its length.
  if (data == nullptr || size == nullptr) return argument_fault("no buffer to fill", result);
  std::vector<unsigned char> bytes;
  const qzm_status code = convert(input, options, Conversion{nullptr, &bytes}, result);
  if (code != QZM_OK) return code;
  // The buffer comes from std::malloc, and ownership passes to the caller through *data.
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (copy == nullptr) {
    if (result != nullptr) {
      result->code = QZM_ERR_MEMORY;
      // Only the code and message are overwritten; the counts from the conversion stay.
      copy_message(result->message, sizeof result->message, convert_status_message(CONVERT_ERR_MEMORY));
    }
    return QZM_ERR_MEMORY;
  }
  std::memcpy(copy, bytes.data(), bytes.size());
  *data = copy;
  *size = bytes.size();
  return QZM_OK;
}

extern "C" const char* qzm_status_text(qzm_status code) {
  // a C caller may pass any int, and C++ leaves loading an enum outside its
  // range undefined: the switch is on the bytes read as an int
  static_assert(sizeof(int) == sizeof code);
  int value;
  std::memcpy(&value, &code, sizeof value);
  // A value matching no case falls through to "unknown status".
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
