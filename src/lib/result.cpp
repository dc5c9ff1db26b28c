// Codes, messages and records of a conversion as the public header gives
// them.
#include "lib/result.h"

#include <algorithm>
#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy
#include <exception>
#include <iterator>
#include <type_traits>

// A caller built before the records came gives a struct of the first
// version's size, which qzm_result_init must not overrun.
#undef qzm_result_init

namespace libqzm {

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
// The public severity numbers must equal the internal ones, because fill_messages copies each
// record's severity across by plain assignment.
static_assert(QZM_SEVERITY_NOTE == SEVERITY_NOTE && QZM_SEVERITY_WARNING == SEVERITY_WARNING &&
              QZM_SEVERITY_ERROR == SEVERITY_ERROR);
// The hint numbers are held equal for the same reason: a record's option passes into the public
// struct unchanged.
static_assert(QZM_HINT_NONE == HINT_NONE && QZM_HINT_SCALE_AUTO == HINT_SCALE_AUTO && QZM_HINT_FIT == HINT_FIT &&
              QZM_HINT_MAX_FACES == HINT_MAX_FACES && QZM_HINT_SMOOTHING_GROUPS == HINT_SMOOTHING_GROUPS);

// A figure goes into its field of qzm_result unchanged: the same type, or
// a flag into an int32_t.
template <class From, class To>
void put(To* field, const From& figure) {
  // Accepted pairs are the same type, a bool into an int32_t, or two integers of equal size and
  // signedness. A figure of any other type fails the build instead of being narrowed silently.
  static_assert(std::is_same_v<From, To> || (std::is_same_v<From, bool> && std::is_same_v<To, std::int32_t>) ||
                    (std::is_integral_v<From> && std::is_integral_v<To> && sizeof(From) == sizeof(To) &&
                     std::is_signed_v<From> == std::is_signed_v<To>),
                "a figure and its field of qzm_result differ in type");
  *field = static_cast<To>(figure);
}

// Every figure that qzm_result has a field for (figures.def's c_field).
void fill_figures(const ConvertFigures& figures, qzm_result* result) {
// Each entry in figures.def names its own c_field. IN_C(field) expands to a put into that field of
// qzm_result, and NOT_IN_C only marks the figure as used.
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
  // The warning count is set before the figures are copied. Any figure that figures.def also maps
  // to this field overwrites it.
  report->filled.warnings = r.warnings;
  fill_figures(r, &report->filled);
  // The records are built from both the request and the result. The error, warning and note texts
  // below are then derived from those records alone.
  report->messages = convert_result_messages(request, r);
  ConvertWords words;
  convert_words_of(report->messages, &words);
  report->error = words.error;
  report->warnings = words.warnings;
  report->notes = words.notes;
}

}  // namespace

// The copy stops at size - 1 bytes and always ends with a NUL. For example, with size 8, the
// nine-character text "warnings!" keeps "warning" plus the terminator.
void copy_message(char* target, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

qzm_status public_code(ConvertStatus status) {
  switch (status) {
    // Statuses that are only warnings count as success for the public code. Their details reach
    // the caller as records and message text.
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
    // CONVERT_ERR_FORMAT breaks out of the switch, and so does any value not listed here. Both end
    // as QZM_ERR_FORMAT.
    case CONVERT_ERR_FORMAT:
      break;
  }
  return QZM_ERR_FORMAT;
}

qzm_status Report::end(qzm_status code) {
  filled.code = code;
  // A failure reports only the error text. On success the text is rebuilt from scratch, with notes
  // first and then warnings, one per line. For example: "note: …\nwarning: …".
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
  // The joined text is cut short to fit the fixed message buffer.
  copy_message(filled.message, sizeof filled.message, text.c_str());
  fill_messages(code);
  // Without a caller's struct, nothing is copied out and only the code is returned.
  if (caller != nullptr) {
    const std::uint32_t size = caller->size;
    // The caller's own size is written back before the copy. This way the copy never changes the
    // size the caller gave.
    filled.size = size;
    // At most the caller's size is written, so a struct from the first version, at 1168 bytes,
    // gets only the fields it has.
    std::memcpy(caller, &filled, std::min<std::size_t>(size, sizeof filled));
  }
  return code;
}

// The records: the seam's, and a failure found outside it as one more
// error record.
void Report::fill_messages(qzm_status code) {
  std::vector<ConvertMessage> told = messages;
  const bool has_error =
      std::any_of(told.begin(), told.end(), [](const ConvertMessage& m) { return m.severity == SEVERITY_ERROR; });
  // A failure that no error record explains, such as one found outside the conversion, gets one
  // more record carrying the error text. The record is added only when that text is non-empty.
  if (code != QZM_OK && !has_error && !error.empty()) {
    ConvertMessage failure;
    failure.sentence = error;
    told.push_back(failure);
  }
  filled.message_count = 0;
  for (const ConvertMessage& m : told) {
    // Records beyond QZM_MESSAGE_MAX are dropped, and message_count counts only the ones stored.
    if (filled.message_count == QZM_MESSAGE_MAX) break;
    qzm_message& out = filled.messages[filled.message_count++];
    // Each slot is zeroed first, so fields that a record does not set read as zero.
    out = qzm_message{};
    out.kind = m.kind;
    out.severity = m.severity;
    out.option = m.option;
    // The hint position is clamped to the sentence length. For example, hint_at 40 on a
    // 12-character sentence becomes 12.
    out.hint_at = static_cast<std::uint32_t>(std::min(m.hint_at, m.sentence.size()));
    out.option_value = m.hint_value;
    std::copy(std::begin(m.figures), std::end(m.figures), out.figures);
    copy_message(out.hint, sizeof out.hint, m.hint.c_str());
    copy_message(out.sentence, sizeof out.sentence, m.sentence.c_str());
  }
}

// Reports a rejected argument: the text becomes the error and the code is QZM_ERR_ARGUMENT.
qzm_status Report::refuse(const std::string& text) {
  error = text;
  return end(QZM_ERR_ARGUMENT);
}

qzm_result* result_as_given(qzm_result* result) {
  // A struct smaller than the first version's size is treated as absent, so end() never writes
  // into it.
  return result != nullptr && result->size >= RESULT_SIZE_1 ? result : nullptr;
}

qzm_status run_request(const ConvertRequest& request, const char* output, uint8_t** data, std::size_t* size,
                       Report* report) {
  std::vector<unsigned char> bytes;
  ConvertSink sink;
  sink.path = output;
  // A null output path makes the conversion write into this in-memory vector instead of a file.
  if (output == nullptr) sink.bytes = &bytes;
  ConvertResult converted;
  try {
    convert_run(request, sink, &converted);
  } catch (const std::exception&) {
    converted.status = CONVERT_ERR_MEMORY;
  }
  tell(request, converted, report);
  // Every status other than CONVERT_OK ends here with its public code, after the records have been
  // filled.
  if (converted.status != CONVERT_OK) return report->end(public_code(converted.status));
  if (output == nullptr) {
    // At least one byte is allocated, so a null return always means failure, even for empty
    // output. The caller still receives a buffer it must free.
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (copy == nullptr) {
      // The allocation failure gets the conversion's own wording for a memory error.
      report->error = convert_status_words(CONVERT_ERR_MEMORY);
      return report->end(QZM_ERR_MEMORY);
    }
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    *data = copy;
    *size = bytes.size();
  }
  return report->end(QZM_OK);
}

}  // namespace libqzm

extern "C" void qzm_result_init(qzm_result* result) {
  // The size given is the first version's, so an old caller's smaller struct is not overrun.
  qzm_result_init_size(result, offsetof(qzm_result, message_count));
}

extern "C" void qzm_result_init_size(qzm_result* result, uint32_t size) {
  // A size too small to hold the size field itself leaves the struct untouched.
  if (result == nullptr || size < sizeof result->size) return;
  // Zeroes only as much as both the caller's struct and this version's struct hold.
  std::memset(static_cast<void*>(result), 0, std::min<std::size_t>(size, sizeof *result));
  result->size = size;
}

extern "C" void qzm_free_buffer(void* data) { std::free(data); }
