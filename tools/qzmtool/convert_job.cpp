// qzmtool convert: one conversion, and its result as a record for a pipe.
#include "convert_job.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>  // std::memcpy, std::strerror
#include <exception>

#include "convert/convert_libraries.h"

bool other_formats_available() { return convert_libraries()->import_file != nullptr; }

std::vector<std::string> other_format_extensions() { return convert_libraries()->import_extensions(); }

bool mesh_optimizer_available() { return convert_libraries()->fit != nullptr; }

#ifdef QZM_WITH_ASSIMP
// The import table takes no context: the format travels beside it.
static thread_local std::string forced_extension;

// The import library picks its reader by the name's extension; a name that
// has none (or another) is read from memory under the extension asked for.
static ReadStatus import_as_forced(const char* path, AssimpReadInfo* info, PlainModel* model) {
  // Reads the whole file into memory in 64 KiB pieces, because the reader is then given the bytes
  // and an extension rather than the name. forced_extension must already have been set on this
  // same thread by libraries_reading_as before the table's import_file is called.
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    info->error = std::strerror(errno);
    return READ_ERR_OPEN;
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread returns 0 both at the end of the file and on an error, so ferror tells the two apart
  // once the loop ends. On an error, whatever was read is discarded.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) {
    info->error = "cannot read the file";
    return READ_ERR_READ;
  }
  return read_assimp_plain_memory(bytes.data(), bytes.size(), forced_extension.c_str(), info, model);
}
#endif

// For a non-empty extension with an import library present, returns a per-thread copy of the
// shared table whose import_file is swapped; otherwise returns the shared table itself. Example:
// "obj" returns the copy, so a file named model.bin is read as OBJ, while "" returns
// convert_libraries() unchanged. The copy and the extension are thread_local, so the returned
// pointer holds its meaning only until the next call on the same thread.
const ConvertLibraries* libraries_reading_as(const std::string& extension) {
#ifdef QZM_WITH_ASSIMP
  if (!extension.empty() && other_formats_available()) {
    static thread_local ConvertLibraries forced;
    // Copied again on each call, so every entry except import_file matches the shared table at the
    // time of the call.
    forced = *convert_libraries();
    forced.import_file = import_as_forced;
    forced_extension = extension;
    return &forced;
  }
#else
  (void)extension;  // nothing to read as another format
#endif
  return convert_libraries();
}

void run_job(const char* input, JobFormat format, const std::string& read_as, const JobOptions& options,
             JobResult* result) {
  *result = JobResult{};
  ConvertRequest request;
  request.path = input;
  request.format = static_cast<InputFormat>(format);
  request.options = options;
  // read_as counts only for JOB_OTHER. For the other formats an empty extension is passed, so they
  // always get the shared table whatever read_as holds.
  request.libraries = libraries_reading_as(format == JOB_OTHER ? read_as : "");
  ConvertSink sink;
  // The sink writes the converted file straight into result->bytes; no copy is made afterwards.
  sink.bytes = &result->bytes;
  ConvertResult converted;
  convert_run(request, sink, &converted);
  JobFigures& figures = result->figures;
  // The figures are copied field by field into the record's fixed layout, and the two flags become
  // 1 or 0.
  figures.status = converted.status;
  figures.warnings = converted.warnings;
  figures.vertices = converted.vertices;
  figures.faces = converted.faces;
  figures.has_texture_coords = converted.has_texture_coords;
  figures.dropped_points = converted.dropped_points;
  figures.dropped_lines = converted.dropped_lines;
  figures.smoothing_chunks = converted.smoothing_chunks;
  figures.fitted = converted.fitted ? 1 : 0;
  figures.faces_before = converted.faces_before;
  figures.vertices_before = converted.vertices_before;
  figures.fit_error = converted.fit_error;
  figures.fit_sloppy = converted.fit_sloppy;
  figures.scale = converted.scale;
  figures.largest_scale = converted.largest_scale;
  figures.faces_with_area = converted.faces_with_area;
  figures.faces_lost_area = converted.faces_lost_area;
  figures.faces_tiled = converted.faces_tiled;
  figures.faces_clamped = converted.faces_clamped;
  figures.emptied_objects = converted.emptied_objects;
  figures.optimized = converted.optimized ? 1 : 0;
  figures.miss_ratio_before = converted.miss_ratio_before;
  figures.miss_ratio_after = converted.miss_ratio_after;
  result->detail = converted.detail;
  // A failed conversion sends back no file bytes, only its status, its figures and the detail
  // text.
  if (converted.status != CONVERT_OK) result->bytes.clear();
}

// The figures in this machine's byte order (the record never leaves it),
// the two sizes, then the detail text and the file.
struct RecordHead {
  JobFigures figures;
  std::uint64_t detail_size;
  std::uint64_t bytes_size;
};

// The head is zeroed first so that its padding bytes are zero rather than whatever the stack held.
// The returned record is the head followed by the detail text. The file bytes are not appended
// here, but decode_job_result expects exactly bytes_size of them right after the detail, so they
// must follow in the same record.
std::vector<unsigned char> encode_job_head(const JobResult& result) {
  RecordHead head;
  std::memset(&head, 0, sizeof head);
  head.figures = result.figures;
  head.detail_size = result.detail.size();
  head.bytes_size = result.bytes.size();
  std::vector<unsigned char> record(sizeof head + result.detail.size());
  std::memcpy(record.data(), &head, sizeof head);
  std::memcpy(record.data() + sizeof head, result.detail.data(), result.detail.size());
  return record;
}

bool decode_job_result(const unsigned char* record, std::size_t size, JobResult* result) {
  RecordHead head;
  // A record shorter than the head is rejected before anything is copied out of it.
  if (size < sizeof head) return false;
  std::memcpy(&head, record, sizeof head);
  const std::uint64_t rest = size - sizeof head;
  // The first test keeps rest - detail_size from wrapping below zero. The second demands that the
  // record end exactly after the file. Example: a head then 10 bytes, with detail_size 4, passes
  // only with bytes_size 6.
  if (head.detail_size > rest || head.bytes_size != rest - head.detail_size) return false;
  *result = JobResult{};
  result->figures = head.figures;
  const unsigned char* at = record + sizeof head;
  result->detail.assign(reinterpret_cast<const char*>(at), head.detail_size);
  result->bytes.assign(at + head.detail_size, at + head.detail_size + head.bytes_size);
  return true;
}
