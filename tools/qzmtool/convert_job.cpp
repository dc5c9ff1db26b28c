// qzmtool convert: one conversion, and its result as a record for a pipe.
#include "convert_job.h"

#include <cstring>  // std::memcpy
#include <exception>

#include "mesh/mesh_store.h"
#ifdef QZM_WITH_ASSIMP
#include "readers/read_assimp.h"
#endif

bool other_formats_available() {
#ifdef QZM_WITH_ASSIMP
  return true;
#else
  return false;
#endif
}

std::vector<std::string> other_format_extensions() {
#ifdef QZM_WITH_ASSIMP
  return assimp_extensions();
#else
  return {};
#endif
}

static ConvertStatus load(const char* input, JobFormat format, const JobOptions& options, JobResult* result,
                          int* has_texture_coords) {
  if (format != JOB_OTHER) return convert_load(input, format == JOB_3DS ? FORMAT_3DS : FORMAT_ASC, has_texture_coords);
#ifdef QZM_WITH_ASSIMP
  AssimpReadInfo info{};
  info.verbose = options.verbose;
  const ConvertStatus status = convert_load_assimp(input, &info);
  *has_texture_coords = info.has_texture_coords;
  result->dropped_points = info.dropped_points;
  result->dropped_lines = info.dropped_lines;
  result->detail = info.error;
  return status;
#else
  (void)options;
  result->detail = "this qzmtool was built without the model import library";
  return CONVERT_ERR_READ;
#endif
}

void run_job(const char* input, JobFormat format, const JobOptions& options, JobResult* result) {
  *result = JobResult{};
  try {
    int has_texture_coords = 0;
    result->status = load(input, format, options, result, &has_texture_coords);
    result->vertices = static_cast<std::uint32_t>(mesh_total_vertices());
    result->faces = static_cast<std::uint32_t>(mesh_total_faces());
    result->has_texture_coords = has_texture_coords;
    if (result->status != CONVERT_OK) return;
    if (convert_normals(0) == CONVERT_WARN_NORMALS) result->warnings |= JOB_WARN_NORMALS;
    convert_center(options.center);
    const ConvertStatus saved = convert_save_bytes(&result->bytes, options.scale, has_texture_coords);
    if (saved == CONVERT_WARN_CLIPPED) result->warnings |= JOB_WARN_CLIPPED;
    if (saved != CONVERT_OK && saved != CONVERT_WARN_CLIPPED) result->status = saved;
  } catch (const std::bad_alloc&) {
    result->status = CONVERT_ERR_MEMORY;
  } catch (const std::exception& error) {
    result->status = CONVERT_ERR_READ;
    result->detail = error.what();
  }
}

// Fixed-size fields in this machine's byte order (the record never leaves
// it), then the detail text and the file.
struct RecordHead {
  std::int32_t status;
  std::uint32_t warnings;
  std::uint32_t vertices;
  std::uint32_t faces;
  std::int32_t has_texture_coords;
  std::int64_t dropped_points;
  std::int64_t dropped_lines;
  std::uint64_t detail_size;
  std::uint64_t bytes_size;
};

std::vector<unsigned char> encode_job_result(const JobResult& result) {
  const RecordHead head{static_cast<std::int32_t>(result.status), result.warnings, result.vertices, result.faces,
                        result.has_texture_coords, result.dropped_points, result.dropped_lines,
                        result.detail.size(), result.bytes.size()};
  std::vector<unsigned char> record(sizeof head + result.detail.size() + result.bytes.size());
  std::memcpy(record.data(), &head, sizeof head);
  std::memcpy(record.data() + sizeof head, result.detail.data(), result.detail.size());
  if (!result.bytes.empty()) {
    std::memcpy(record.data() + sizeof head + result.detail.size(), result.bytes.data(), result.bytes.size());
  }
  return record;
}

bool decode_job_result(const std::vector<unsigned char>& record, JobResult* result) {
  RecordHead head;
  if (record.size() < sizeof head) return false;
  std::memcpy(&head, record.data(), sizeof head);
  const std::uint64_t rest = record.size() - sizeof head;
  if (head.detail_size > rest || head.bytes_size != rest - head.detail_size) {
    return false;
  }
  *result = JobResult{};
  result->status = static_cast<ConvertStatus>(head.status);
  result->warnings = head.warnings;
  result->vertices = head.vertices;
  result->faces = head.faces;
  result->has_texture_coords = head.has_texture_coords;
  result->dropped_points = head.dropped_points;
  result->dropped_lines = head.dropped_lines;
  const auto* at = record.data() + sizeof head;
  result->detail.assign(reinterpret_cast<const char*>(at), head.detail_size);
  result->bytes.assign(at + head.detail_size, at + head.detail_size + head.bytes_size);
  return true;
}
