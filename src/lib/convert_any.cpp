// The second conversion interface: any input qzmtool convert reads, with
// its options, figures and words; the import in a worker when asked.
#include <dlfcn.h>  // dladdr

#include <algorithm>
#include <cstddef>  // offsetof
#include <cstdlib>  // std::getenv
#include <string>
#include <type_traits>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_libraries.h"
#include "convert/formats.h"
#include "lib/options.h"
#include "lib/result.h"
#include "qzm/qzm.h"

using libqzm::Report;

namespace {

// A member of qzm_result described by its own type.
template <class T>
qzm_field field_of(const char* name, std::size_t offset, bool figure) {
  // The field records the member's name, offset and byte size, with the figure flag as 1 or 0; its
  // type starts at 0 and the branches below pick it from T alone.
  qzm_field field{name, static_cast<std::uint32_t>(offset), sizeof(T), 0, figure ? 1 : 0};
  // A char array is text and a qzm_message array is the message list. A floating type is a real.
  // Anything else must be an integer or an enum, or the build stops at the static_assert.
  if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) {
    field.type = QZM_FIELD_TEXT;
  } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, qzm_message>) {
    field.type = QZM_FIELD_MESSAGES;
  } else if constexpr (std::is_floating_point_v<T>) {
    field.type = QZM_FIELD_REAL;
  } else {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "a member qzm_result_fields cannot describe");
    // An enum counts as a signed int whatever its underlying type; only unsigned integer types
    // give QZM_FIELD_UINT.
    field.type = std::is_signed_v<T> || std::is_enum_v<T> ? QZM_FIELD_INT : QZM_FIELD_UINT;
  }
  return field;
}

// The type, the name text and the offset all come from the member itself, so a field description
// cannot disagree with qzm_result's declaration.
#define QZM_RESULT_FIELD(member, figure) \
  field_of<decltype(qzm_result::member)>(#member, offsetof(qzm_result, member), figure)

std::vector<qzm_field> result_fields() {
  // The header members come first and are never figures; the figures follow from figures.def.
  std::vector<qzm_field> fields = {
      QZM_RESULT_FIELD(size, false),     QZM_RESULT_FIELD(code, false),          QZM_RESULT_FIELD(warnings, false),
      QZM_RESULT_FIELD(message, false),  QZM_RESULT_FIELD(message_count, false), QZM_RESULT_FIELD(reserved, false),
      QZM_RESULT_FIELD(messages, false),
  };
// figures.def expands FIGURE to its c_field argument alone. An entry whose c_field is IN_C(member)
// pushes that member as a figure, and one whose c_field is NOT_IN_C adds nothing.
#define IN_C(member) fields.push_back(QZM_RESULT_FIELD(member, true));
#define NOT_IN_C
#define FIGURE(type, name, initial, c_field, json_key, doc) c_field
#include "convert/figures.def"
#undef FIGURE
#undef NOT_IN_C
#undef IN_C
  // Sorting by offset puts the list in the struct's layout order, whatever order the header
  // members and figures.def give.
  std::sort(fields.begin(), fields.end(), [](const qzm_field& a, const qzm_field& b) { return a.offset < b.offset; });
  return fields;
}

// The format qzmtool convert gives a name: by its extension, else the
// format option; the file's content is not looked at.
bool choose_format(const char* input, const qzm_options& options, InputFormat* format, Report* report) {
  // The table is built once, on the first call, and reused by every later call.
  static const std::vector<FormatEntry> table = format_table(convert_libraries());
  FormatQuestion question;
  question.path = input;
  FormatEntry named;
  // The format option counts only when it maps to a known public number; otherwise question.format
  // is left unset and the path alone decides.
  if (format_of_public_number(options.format, &named)) question.format = named.name;
  question.table = &table;
  const FormatChoice choice = convert_choose_format(question);
  *format = choice.format;
  if (choice.problem == FormatProblem::none) return true;
  // Only a missing extension gets the hint about --format; every other problem keeps the chooser's
  // own words.
  report->error = choice.problem == FormatProblem::no_extension ? choice.words + " (use --format 3ds or --format asc)"
                                                                : choice.words;
  report->end(QZM_ERR_FORMAT);
  return false;
}

// The import worker: the program QZM_WORKER names, else qzm-worker beside
// this library (or the program it is linked into).
std::string worker_program() {
  // An empty QZM_WORKER counts as unset.
  const char* named = std::getenv("QZM_WORKER");
  if (named != nullptr && named[0] != '\0') return named;
  Dl_info found{};
  // dladdr on a function of this library gives the file that holds it. When that fails, the bare
  // program name is returned.
  if (dladdr(reinterpret_cast<void*>(&qzm_options_init), &found) == 0 || found.dli_fname == nullptr) {
    return "qzm-worker";
  }
  const std::string library = found.dli_fname;
  const std::size_t slash = library.find_last_of('/');
  // For example, a library at /opt/q/libqzm.so gives /opt/q/qzm-worker, and a file name with no
  // slash gives qzm-worker alone.
  return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + "qzm-worker";
}

qzm_status convert_any(const char* input, const char* output, const qzm_options* given, uint8_t** data,
                       std::size_t* size, qzm_result* result) {
  Report report;
  const qzm_options chosen = libqzm::options_as_given(given);
  report.caller = libqzm::result_as_given(result);
  // A result the caller passed but result_as_given does not accept is refused with an empty
  // message.
  if (result != nullptr && report.caller == nullptr) return report.refuse("");
  if (input == nullptr) return report.refuse("no input name");
  if (output == nullptr && data == nullptr) return report.refuse("no output name");
  ConvertRequest request;
  // On failure seam_options has already filled the report, so its code is what comes back.
  if (!libqzm::seam_options(chosen, &request.options, &report)) return report.filled.code;
  if (!choose_format(input, chosen, &request.format, &report)) return report.filled.code;
  request.path = input;
  request.libraries = convert_libraries();
  ImportIsolation isolation;
  // worker is declared outside the if so the pointer from c_str() stays valid until run_request
  // returns.
  std::string worker;  // lives as long as the request
  if (chosen.isolate != 0) {
    worker = worker_program();
    isolation.worker_program = worker.c_str();
    request.isolation = &isolation;
  }
  return libqzm::run_request(request, output, data, size, &report);
}

}  // namespace

// The file form refuses a null output here, so convert_any's buffer path is reached only from the
// memory form.
extern "C" qzm_status qzm_convert_any(const char* input, const char* output, const qzm_options* options,
                                      qzm_result* result) {
  if (output == nullptr) {
    Report report;
    report.caller = libqzm::result_as_given(result);
    return report.refuse("no output name");
  }
  return convert_any(input, output, options, nullptr, nullptr, result);
}

extern "C" qzm_status qzm_convert_any_to_memory(const char* input, const qzm_options* options, uint8_t** data,
                                                size_t* size, qzm_result* result) {
  // Both outputs are cleared first, so every refusal or failure leaves them null and 0.
  if (data != nullptr) *data = nullptr;
  if (size != nullptr) *size = 0;
  if (data == nullptr || size == nullptr) {
    Report report;
    report.caller = libqzm::result_as_given(result);
    return report.refuse("no buffer to fill");
  }
  return convert_any(input, nullptr, options, data, size, result);
}

extern "C" const qzm_field* qzm_result_fields(uint32_t* count) {
  // The list is built once; the returned pointer stays valid for the rest of the program. count
  // may be null when only the fields are wanted.
  static const std::vector<qzm_field> fields = result_fields();
  if (count != nullptr) *count = static_cast<uint32_t>(fields.size());
  return fields.data();
}
