// qzmtool convert: one conversion, and its result as a record for a pipe.
#include "convert/job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>  // std::memcpy, std::strerror
#include <exception>

#include "convert/convert_libraries.h"

// Resets the result, converts through convert_run into result->bytes, then turns the status into
// qzmtool's words. A status other than CONVERT_OK leaves no bytes, so the caller sees either a
// whole file or none.
void run_job(const char* input, InputFormat format, const std::string& read_as, const JobOptions& options,
             JobResult* result) {
  *result = JobResult{};
  ConvertRequest request;
  request.path = input;
  request.format = format;
  request.options = options;
  request.libraries = convert_libraries();
  // The pointer refers to read_as's own storage, which stays valid because read_as outlives the
  // convert_run call below.
  if (format == FORMAT_OTHER) request.read_as = read_as.c_str();
  ConvertSink sink;
  sink.bytes = &result->bytes;
  ConvertResult converted;
  convert_run(request, sink, &converted);
  result->status = converted.status;
  result->warnings = converted.warnings;
  result->figures = converted;
  convert_result_words(request, converted, &result->words);
  if (converted.status != CONVERT_OK) result->bytes.clear();
}

// The figures in this machine's byte order (the record never leaves it),
// the two sizes, then the detail text and the file.
struct RecordHead {
  // The head is copied with memcpy on both ends, which relies on encoder and decoder sharing one
  // layout and byte order.
  ConvertStatus status;
  unsigned warnings;
  ConvertFigures figures;
  std::uint64_t detail_size;
  std::uint64_t bytes_size;
};

// The words as one text: each line's length (4 bytes) and bytes, first the
// counts of warnings and notes, then the error, the warnings and the notes.
static void put_text(std::string* out, const std::string& text) {
  // The length is written in native byte order as 4 bytes before the text. For example, "ab"
  // becomes the size 2 followed by 'a' and 'b'.
  const std::uint32_t size = static_cast<std::uint32_t>(text.size());
  out->append(reinterpret_cast<const char*>(&size), sizeof size);
  out->append(text);
}

static std::string words_text(const ConvertWords& words) {
  std::string out;
  // The counts come first, as text such as "2 1", so the decoder can tell how many of the
  // following lines are warnings and how many are notes.
  put_text(&out, std::to_string(words.warnings.size()) + " " + std::to_string(words.notes.size()));
  put_text(&out, words.error);
  for (const std::string& warning : words.warnings) put_text(&out, warning);
  for (const std::string& note : words.notes) put_text(&out, note);
  return out;
}

static bool take_text(const std::string& in, std::size_t* at, std::string* text) {
  std::uint32_t size = 0;
  // Since at never passes in.size(), this subtraction cannot wrap. A truncated length or text
  // makes the function return false.
  if (in.size() - *at < sizeof size) return false;
  std::memcpy(&size, in.data() + *at, sizeof size);
  *at += sizeof size;
  if (in.size() - *at < size) return false;
  text->assign(in, *at, size);
  *at += size;
  return true;
}

static bool words_from_text(const std::string& in, ConvertWords* words) {
  std::size_t at = 0;
  std::string counts;
  if (!take_text(in, &at, &counts) || !take_text(in, &at, &words->error)) return false;
  unsigned long warnings = 0;
  unsigned long notes = 0;
  if (std::sscanf(counts.c_str(), "%lu %lu", &warnings, &notes) != 2) return false;
  for (unsigned long i = 0; i < warnings + notes; ++i) {
    std::string text;
    if (!take_text(in, &at, &text)) return false;
    (i < warnings ? words->warnings : words->notes).push_back(std::move(text));
  }
  // Leftover bytes after the last line make the text invalid.
  return at == in.size();
}

std::vector<unsigned char> encode_job_head(const JobResult& result) {
  const std::string words = words_text(result.words);
  RecordHead head;
  // Zeroing the head first gives the padding bytes a defined value in the record.
  std::memset(static_cast<void*>(&head), 0, sizeof head);  // the padding too
  head.status = result.status;
  head.warnings = result.warnings;
  head.figures = result.figures;
  head.detail_size = words.size();
  head.bytes_size = result.bytes.size();
  // The record holds only the head and the words. The file follows separately, and bytes_size
  // tells the reader how much to expect.
  std::vector<unsigned char> record(sizeof head + words.size());
  std::memcpy(record.data(), &head, sizeof head);
  std::memcpy(record.data() + sizeof head, words.data(), words.size());
  return record;
}

bool decode_job_result(const unsigned char* record, std::size_t size, JobResult* result) {
  RecordHead head;
  if (size < sizeof head) return false;
  std::memcpy(&head, record, sizeof head);
  const std::uint64_t rest = size - sizeof head;
  // The two sizes must account exactly for everything after the head. For example, size = sizeof
  // head + 110 with detail_size 10 requires bytes_size 100.
  if (head.detail_size > rest || head.bytes_size != rest - head.detail_size) return false;
  *result = JobResult{};
  result->status = head.status;
  result->warnings = head.warnings;
  result->figures = head.figures;
  const unsigned char* at = record + sizeof head;
  if (!words_from_text(std::string(reinterpret_cast<const char*>(at), head.detail_size), &result->words)) return false;
  result->bytes.assign(at + head.detail_size, at + head.detail_size + head.bytes_size);
  return true;
}
