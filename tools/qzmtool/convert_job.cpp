// qzmtool convert: one conversion, and its result as a record for a pipe.
#include "convert_job.h"

#include <algorithm>
#include <cstring>  // std::memcpy
#include <exception>

#include "geometry/hard_edges.h"
#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "readers/read_3ds.h"
#ifdef QZM_WITH_MESHOPT
#include "geometry/mesh_optimize.h"
#endif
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

bool mesh_optimizer_available() {
#ifdef QZM_WITH_MESHOPT
  return true;
#else
  return false;
#endif
}

// Reads input into the store; the store keeps a model that is only too large.
static ConvertStatus load(const char* input, JobFormat format, const JobOptions& options, JobResult* result,
                          int* has_texture_coords) {
  JobFigures& figures = result->figures;
  if (format == JOB_3DS && options.smoothing_groups) {
    mesh_reset();
    Read3dsOptions read_options;
    read_options.keep_smoothing = true;
    read_options.path_rule = PATH_EXACT;
    const ReadStatus status = read_3ds_file_with(input, has_texture_coords, &read_options);
    figures.smoothing_chunks = read_options.smoothing_chunks;
    return status == READ_OK ? convert_check_loaded() : convert_status_of_read(status);
  }
  if (options.smoothing_groups) figures.warnings |= JOB_WARN_NO_GROUPS;
  if (format != JOB_OTHER) {
    return convert_load(input, format == JOB_3DS ? FORMAT_3DS : FORMAT_ASC, has_texture_coords, PATH_EXACT);
  }
#ifdef QZM_WITH_ASSIMP
  AssimpReadInfo info{};
  info.verbose = options.verbose;
  const ConvertStatus status = convert_load_assimp(input, &info);
  *has_texture_coords = info.has_texture_coords;
  figures.dropped_points = info.dropped_points;
  figures.dropped_lines = info.dropped_lines;
  result->detail = info.error;
  return status;
#else
  result->detail = "this qzmtool was built without the model import library";
  return CONVERT_ERR_READ;
#endif
}

static bool corners_in_range(const PlainModel& model) {
  for (const PlainObject& object : model.objects) {
    for (const std::uint32_t corner : object.corners) {
      if (corner >= object.positions.size()) return false;
    }
  }
  return true;
}

static bool wants_plain_steps(const JobOptions& options) {
  return options.smoothing_groups || options.crease >= 0.0 || options.fit || options.optimize;
}

// The input as a plain model: other formats straight from the import
// library, whose objects may pass the store's 16-bit corners; qzm's own
// formats through the store, as qzm reads them.
static ConvertStatus load_plain(const char* input, JobFormat format, const JobOptions& options, JobResult* result,
                                PlainModel* model) {
#ifdef QZM_WITH_ASSIMP
  if (format == JOB_OTHER) {
    if (options.smoothing_groups) result->figures.warnings |= JOB_WARN_NO_GROUPS;
    AssimpReadInfo info{};
    info.verbose = options.verbose;
    const ReadStatus status = read_assimp_plain(input, &info, model);
    result->figures.dropped_points = info.dropped_points;
    result->figures.dropped_lines = info.dropped_lines;
    result->detail = info.error;
    return convert_status_of_read(status);
  }
#endif
  int has_texture_coords = 0;
  const ConvertStatus status = load(input, format, options, result, &has_texture_coords);
  if (status != CONVERT_OK && status != CONVERT_ERR_TOO_LARGE) return status;
  plain_from_store(model);
  model->has_texture_coords = has_texture_coords;
  return CONVERT_OK;
}

// Splitting, fitting and reordering on a plain model, which then goes into
// the store.
static ConvertStatus plain_steps(const JobOptions& options, PlainModel& model, JobFigures* figures) {
  if (!corners_in_range(model)) return CONVERT_ERR_MISSING_VERTEX;
  if (options.smoothing_groups) split_by_smoothing_groups(&model);
  if (options.crease >= 0.0) split_by_crease_angle(&model, options.crease);
#ifdef QZM_WITH_MESHOPT
  if (options.fit) {
    const FitReport report = fit_model(&model, options.max_faces);
    figures->fitted = report.passes > 0 ? 1 : 0;
    figures->faces_before = report.faces_before;
    figures->vertices_before = report.vertices_before;
    figures->fit_error = report.error;
  }
  if (options.optimize) {
    const OptimizeReport report = optimize_model(&model);
    figures->optimized = 1;
    figures->miss_ratio_before = report.miss_ratio_before;
    figures->miss_ratio_after = report.miss_ratio_after;
  }
#endif
  if (plain_vertex_count(model) >= MODEL_COUNT_LIMIT || plain_face_count(model) >= MODEL_COUNT_LIMIT) {
    figures->vertices = static_cast<std::uint32_t>(std::min<std::size_t>(plain_vertex_count(model), UINT32_MAX));
    figures->faces = static_cast<std::uint32_t>(std::min<std::size_t>(plain_face_count(model), UINT32_MAX));
    return CONVERT_ERR_TOO_LARGE;
  }
  if (plain_to_store(model) != MESH_OK) return CONVERT_ERR_MEMORY;
  return convert_check_loaded();
}

void run_job(const char* input, JobFormat format, const JobOptions& options, JobResult* result) {
  *result = JobResult{};
  JobFigures& figures = result->figures;
  try {
    int has_texture_coords = 0;
    if (wants_plain_steps(options)) {
      PlainModel model;
      figures.status = load_plain(input, format, options, result, &model);
      has_texture_coords = model.has_texture_coords;
      figures.has_texture_coords = has_texture_coords;
      figures.vertices = static_cast<std::uint32_t>(std::min<std::size_t>(plain_vertex_count(model), UINT32_MAX));
      figures.faces = static_cast<std::uint32_t>(std::min<std::size_t>(plain_face_count(model), UINT32_MAX));
      if (figures.status == CONVERT_OK) figures.status = plain_steps(options, model, &figures);
    } else {
      figures.status = load(input, format, options, result, &has_texture_coords);
      figures.has_texture_coords = has_texture_coords;
    }
    if (figures.status != CONVERT_ERR_TOO_LARGE || figures.vertices == 0) {
      figures.vertices = static_cast<std::uint32_t>(mesh_total_vertices());
      figures.faces = static_cast<std::uint32_t>(mesh_total_faces());
    }
    if (figures.status != CONVERT_OK) return;
    if (convert_normals(0) == CONVERT_WARN_NORMALS) figures.warnings |= JOB_WARN_NORMALS;
    convert_center(options.center);
    const ConvertStatus saved = convert_save_bytes(&result->bytes, options.scale, has_texture_coords);
    if (saved == CONVERT_WARN_CLIPPED) figures.warnings |= JOB_WARN_CLIPPED;
    if (saved != CONVERT_OK && saved != CONVERT_WARN_CLIPPED) figures.status = saved;
  } catch (const std::bad_alloc&) {
    figures.status = CONVERT_ERR_MEMORY;
  } catch (const std::exception& error) {
    figures.status = CONVERT_ERR_READ;
    result->detail = error.what();
  }
}

// The figures in this machine's byte order (the record never leaves it),
// the two sizes, then the detail text and the file.
struct RecordHead {
  JobFigures figures;
  std::uint64_t detail_size;
  std::uint64_t bytes_size;
};

std::vector<unsigned char> encode_job_result(const JobResult& result) {
  RecordHead head;
  std::memset(&head, 0, sizeof head);
  head.figures = result.figures;
  head.detail_size = result.detail.size();
  head.bytes_size = result.bytes.size();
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
  if (head.detail_size > rest || head.bytes_size != rest - head.detail_size) return false;
  *result = JobResult{};
  result->figures = head.figures;
  const auto* at = record.data() + sizeof head;
  result->detail.assign(reinterpret_cast<const char*>(at), head.detail_size);
  result->bytes.assign(at + head.detail_size, at + head.detail_size + head.bytes_size);
  return true;
}
