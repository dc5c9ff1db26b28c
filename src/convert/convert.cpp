// The one conversion: read, check, the plain-model steps when asked, normals,
// centering and the writer, each step's result gathered into one report.
#include "convert/convert.h"

#include <algorithm>
#include <array>
#include <cmath>  // std::isfinite, std::floor
#include <exception>
#include <new>  // std::bad_alloc
#include <string>

#include "convert/convert_libraries.h"
#include "convert/formats.h"
#include "convert/isolated_import.h"
#include "convert/naming.h"  // extension_of
#include "geometry/geometry.h"
#include "geometry/hard_edges.h"
#include "geometry/texture_tiles.h"
#include "mesh/mesh_store.h"
#include "mesh/plain_model.h"
#include "mesh/real_convert.h"
#include "platform/file_names.h"
#include "platform/file_replace.h"
#include "readers/read_3ds.h"
#include "readers/read_arrays.h"
#include "readers/read_asc.h"
#include "writer/qzm_writer.h"

ConvertStatus convert_status_of_read(ReadStatus status) {
  switch (status) {
    case READ_OK:
      return CONVERT_OK;
    case READ_ERR_OPEN:
      return CONVERT_ERR_OPEN;
    case READ_ERR_MEMORY:
      return CONVERT_ERR_MEMORY;
    case READ_ERR_READ:
      break;
  }
  return CONVERT_ERR_READ;
}

static ConvertStatus from_save_status(SaveStatus status, unsigned* warnings) {
  switch (status) {
    case SAVE_OK:
      return CONVERT_OK;
    case SAVE_CLIPPED:
      *warnings |= CONVERT_WARNED_CLIPPED;
      return CONVERT_OK;
    case SAVE_ERR_NOT_REGULAR:
      return CONVERT_ERR_NOT_REGULAR;
    case SAVE_ERR_OPEN:
    case SAVE_ERR_WRITE:
      break;
  }
  return CONVERT_ERR_SAVE;
}

ConvertStatus convert_scale_factor(std::int32_t number, std::int32_t* scale) {
  const float single = static_cast<float>(number);
  if (single == 0.0f) return CONVERT_ERR_SCALE_INVALID;
  if (single > static_cast<float>(MAX_SCALE_FACTOR)) return CONVERT_ERR_SCALE_TOO_LARGE;
  *scale = to_int_trunc(single);
  return CONVERT_OK;
}

static std::uint32_t count32(std::size_t count) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX));
}

static void count_store(const MeshStore& store, ConvertResult* result) {
  result->vertices = static_cast<std::uint32_t>(mesh_total_vertices(&store));
  result->faces = static_cast<std::uint32_t>(mesh_total_faces(&store));
}

// The load checks of qzm: the totals, then every corner within its object.
static ConvertStatus check_store(const MeshStore& store) {
  if (!check_model_limits(&store)) return CONVERT_ERR_TOO_LARGE;
  // a corner past its object's vertices would index another object's vertex
  if (!mesh_faces_in_range(&store)) return CONVERT_ERR_MISSING_VERTEX;
  return CONVERT_OK;
}

// A .3DS or .ASC file into store with qzm's own readers.
static ConvertStatus read_own_format(const ConvertRequest& request, bool tolerate_bad_groups, MeshStore* store,
                                     ConvertResult* result) {
  mesh_reset(store);
  const PathRule rule = request.dos_names ? PATH_DOS : PATH_EXACT;
  if (request.format == FORMAT_ASC) {
    return convert_status_of_read(read_asc_file(request.path, store, &result->has_texture_coords, rule));
  }
  if (request.format != FORMAT_3DS) return CONVERT_ERR_FORMAT;
  Read3dsOptions options;
  options.keep_smoothing = request.options.smoothing_groups;
  options.tolerate_bad_groups = tolerate_bad_groups;
  options.path_rule = rule;
  const ReadStatus status = read_3ds_file_with(request.path, store, &result->has_texture_coords, &options);
  result->smoothing_chunks = options.smoothing_chunks;
  result->bad_smoothing_chunks = options.bad_smoothing_chunks;
  return convert_status_of_read(status);
}

// 3D Studio's own files turned to face -Y: swaps and signs, exact in single.
static void face_front(Forward forward, MeshStore* store) {
  if (forward == Forward::neg_y) return;
  for (MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    for (VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (std::int32_t i = 0; i < block->used; ++i) block->positions[i] = faced(forward, block->positions[i]);
    }
  }
}

// A .3DS or .ASC file into store, facing as asked.
static ConvertStatus read_own_facing(const ConvertRequest& request, bool tolerate_bad_groups, MeshStore* store,
                                     ConvertResult* result) {
  const ConvertStatus status = read_own_format(request, tolerate_bad_groups, store, result);
  face_front(request.options.forward, store);
  return status;
}

// The extension a file is imported as: the one it is read as, else its name's.
static std::string imported_extension(const ConvertRequest& request) {
  return request.read_as != nullptr && request.read_as[0] != '\0' ? std::string(request.read_as)
                                                                  : extension_of(request.path);
}

static FormatReader reader_of(const ConvertRequest& request) {
  if (request.path == nullptr || request.format != FORMAT_OTHER) return FormatReader::import_library;
  return imported_reader(request.libraries, imported_extension(request));
}

bool convert_reads_smoothing_groups(const ConvertRequest& request) {
  if (request.path == nullptr) return false;
  return request.format == FORMAT_3DS || reader_of(request) == FormatReader::own_obj;
}

static ConvertStatus import_other(const ConvertRequest& request, PlainModel* model, ConvertResult* result) {
  const FormatReader reader = reader_of(request);
  if (request.libraries == nullptr || (request.libraries->import_file == nullptr && reader != FormatReader::own_obj)) {
    result->detail = "this program was built without the model import library";
    return CONVERT_ERR_READ;
  }
  AssimpReadInfo info{};
  info.verbose = request.options.verbose;
  info.up = request.options.up == 'y' ? AssimpUp::y : request.options.up == 'z' ? AssimpUp::z : AssimpUp::automatic;
  info.allow_external_files = request.options.allow_external_files;
  // the format's axes from the table (a file that declares its own wins in
  // the reader); for a file told by its content, the rows the reader picks from
  const std::string extension = imported_extension(request);
  info.axes = format_axes(imported_format(extension));
  if (extension.empty()) info.axes_by_extension = imported_axes_by_extension();
  info.forward = request.options.forward;
  info.smoothing_groups = request.options.smoothing_groups;
  ReadStatus status = READ_OK;
  if (reader == FormatReader::own_obj) {
    // a third-party parser as well: isolated when the caller asks, as the import library is
    if (request.isolation != nullptr) {
      status =
          import_isolated(*request.libraries, *request.isolation, request.path, request.read_as, &info, model, true);
    } else {
      status = import_here(obj_libraries(*request.libraries), request.path, request.read_as, &info, model);
    }
    result->smoothing_chunks = static_cast<int>(std::min<long>(info.smoothing_faces, INT32_MAX));
  } else if (request.isolation != nullptr) {
    status = import_isolated(*request.libraries, *request.isolation, request.path, request.read_as, &info, model);
  } else {
    status = import_here(*request.libraries, request.path, request.read_as, &info, model);
  }
  result->source_up = info.up_axis;
  result->up_from_file = info.up_from == AssimpUpFrom::file;
  result->source_forward = static_cast<int>(info.forward);
  result->meters_per_unit = info.meters_per_unit;
  result->has_source_bounds = info.has_source_bounds;
  for (int k = 0; k < 3; ++k) {
    result->source_min[k] = info.source_min[k];
    result->source_max[k] = info.source_max[k];
  }
  result->has_texture_coords = info.has_texture_coords;
  model->has_texture_coords = info.has_texture_coords;
  result->dropped_points = info.dropped_points;
  result->dropped_lines = info.dropped_lines;
  result->detail = info.error;
  return convert_status_of_read(status);
}

static bool has_source(const ConvertRequest& request) {
  return request.path != nullptr || request.model != nullptr || request.arrays != nullptr;
}

// A source already in memory (path null): the caller's model as it is, or
// its arrays through their reader.
static ConvertStatus read_in_memory(const ConvertRequest& request, PlainModel* model) {
  if (request.model != nullptr) {
    *model = *request.model;
    return CONVERT_OK;
  }
  const ReadStatus status = read_arrays(*request.arrays, model, request.options.forward);
  // the reader's only malformed input is a corner past the vertices
  return status == READ_ERR_READ ? CONVERT_ERR_MISSING_VERTEX : convert_status_of_read(status);
}

// The source as a plain model, whose 32-bit corners let an object pass the
// store's limits on its way to being split or fitted.
static ConvertStatus read_plain(const ConvertRequest& request, PlainModel* model, ConvertResult* result) {
  ConvertStatus status = CONVERT_OK;
  if (request.path == nullptr) {
    status = read_in_memory(request, model);
    result->has_texture_coords = model->has_texture_coords;
  } else if (request.format == FORMAT_OTHER) {
    status = import_other(request, model, result);
  } else {
    MeshStore store;
    status = read_own_facing(request, false, &store, result);
    // a failed read still tells how far it got
    count_store(store, result);
    if (status != CONVERT_OK) return status;
    plain_from_store(store, model);
    model->has_texture_coords = result->has_texture_coords;
    return CONVERT_OK;
  }
  result->vertices = count32(plain_vertex_count(*model));
  result->faces = count32(plain_face_count(*model));
  return status;
}

// Positions with a coordinate that is not a finite number: they would be
// stored as a clipped limit, a model no one made.
static std::uint64_t non_finite_positions(const PlainModel& model) {
  std::uint64_t count = 0;
  for (const PlainObject& object : model.objects) {
    for (const Vector3& p : object.positions) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) ++count;
    }
  }
  return count;
}

static bool corners_in_range(const PlainModel& model) {
  for (const PlainObject& object : model.objects) {
    for (const std::uint32_t corner : object.corners) {
      if (corner >= object.positions.size()) return false;
    }
  }
  return true;
}

// Splitting, fitting and reordering on the plain model, which then goes
// into store.
static ConvertStatus plain_steps(const ConvertRequest& request, PlainModel& model, MeshStore* store,
                                 ConvertResult* result) {
  const ConvertOptions& options = request.options;
  if (!corners_in_range(model)) return CONVERT_ERR_MISSING_VERTEX;
  if (request.path == nullptr || request.format == FORMAT_OTHER) {
    // 3D Studio's own files keep qzm's rule: clipped, with a warning
    result->non_finite_positions = non_finite_positions(model);
    if (result->non_finite_positions > 0) return CONVERT_ERR_NOT_FINITE;
    // formats that repeat their textures: pairs into the tile the bytes hold
    const TileReport tiles = tile_texture_coordinates(&model);
    result->faces_tiled = tiles.faces_moved;
    result->faces_clamped = tiles.faces_clamped;
    if (tiles.faces_clamped > 0) result->warnings |= CONVERT_WARNED_TILES;
  }
  if (options.smoothing_groups) split_by_smoothing_groups(&model);
  if (options.crease >= 0.0) split_by_crease_angle(&model, options.crease);
  const ConvertLibraries* libraries = request.libraries;
  bool over_budget = false;
  if (options.fit && libraries != nullptr && libraries->fit != nullptr) {
    const FitReport report = libraries->fit(&model, options.max_faces);
    // max_faces is a promise: a model the simplifiers cannot bring under it is refused
    over_budget = options.max_faces > 0 && report.faces_after > options.max_faces;
    result->fitted = report.passes > 0 || report.duplicate_faces > 0;
    result->faces_before = report.faces_before;
    result->vertices_before = report.vertices_before;
    result->fit_error = report.error;
    result->fit_sloppy = report.simplifier == FitSimplifier::sloppy ? 1 : 0;
    result->emptied_objects = report.emptied_objects;
  }
  if (options.optimize && libraries != nullptr && libraries->optimize != nullptr) {
    const OptimizeReport report = libraries->optimize(&model);
    result->optimized = true;
    result->miss_ratio_before = report.miss_ratio_before;
    result->miss_ratio_after = report.miss_ratio_after;
  }
  result->vertices = count32(plain_vertex_count(model));
  result->faces = count32(plain_face_count(model));
  if (over_budget || plain_vertex_count(model) >= MODEL_COUNT_LIMIT || plain_face_count(model) >= MODEL_COUNT_LIMIT) {
    return CONVERT_ERR_TOO_LARGE;
  }
  if (plain_to_store(model, store) != MESH_OK) return CONVERT_ERR_MEMORY;
  return check_store(*store);
}

static bool wants_plain_model(const ConvertRequest& request) {
  const ConvertOptions& options = request.options;
  return request.path == nullptr || request.format == FORMAT_OTHER || options.smoothing_groups ||
         options.crease >= 0.0 || options.fit || options.optimize;
}

// Reads the source into store, through a plain model when a step needs one.
// Reads the source into store, through a plain model when a step needs one;
// *center becomes the mean of the source's positions (before any step, so
// every level of detail of one model shares one origin) when centering.
static ConvertStatus load(const ConvertRequest& request, MeshStore* store, ConvertResult* result, Vector3* center,
                          bool* has_center) {
  if (!has_source(request)) return CONVERT_ERR_OPEN;
  const bool own_masks = request.path == nullptr && request.arrays != nullptr && request.model == nullptr;
  if (request.options.smoothing_groups && !own_masks && !convert_reads_smoothing_groups(request)) {
    result->warnings |= CONVERT_WARNED_NO_GROUPS;
  }
  if (!wants_plain_model(request)) {
    const ConvertStatus status = read_own_facing(request, false, store, result);
    count_store(*store, result);
    if (status != CONVERT_OK) return status;
    if (request.options.center) *has_center = model_mean(*store, center);
    return check_store(*store);
  }
  PlainModel model;
  const ConvertStatus status = read_plain(request, &model, result);
  if (status != CONVERT_OK) return status;
  if (request.options.center) *has_center = plain_model_mean(model, center);
  return plain_steps(request, model, store, result);
}

static bool clips_at(float coordinate, std::int32_t scale) {
  int clipped = 0;
  position_value(coordinate, scale, &clipped);
  return clipped != 0;
}

// The largest scale at which one coordinate is written unclipped. For a
// positive scale, whether a coordinate clips only grows with the scale (the
// product is exact in double and moves away from zero, and rounding to single
// precision keeps the order), so the quotient of the limit is corrected by
// single steps where rounding puts the edge on the other side.
static std::int32_t clean_scale_of(float coordinate) {
  if (clips_at(coordinate, 1)) return 0;
  const double quotient = std::floor(double{COORD_LIMIT} / std::fabs(double{coordinate}));
  std::int32_t scale = quotient >= MAX_SCALE_FACTOR ? MAX_SCALE_FACTOR : std::max(1, to_int_trunc(quotient));
  while (scale > 1 && clips_at(coordinate, scale)) --scale;
  while (scale < MAX_SCALE_FACTOR && !clips_at(coordinate, scale + 1)) ++scale;
  return scale;
}

namespace {

// The extremes of the coordinates: the largest clean scale is that of the
// one furthest out on either side, as clipping only grows with the distance
// from zero on each side.
struct CoordinateExtremes {
  float lowest = 0.0f;
  float highest = 0.0f;
  bool not_a_number = false;

  void add(float c) {
    if (c != c) not_a_number = true;
    if (c < lowest) lowest = c;
    if (c > highest) highest = c;
  }
  std::int32_t largest_clean_scale() const {
    if (not_a_number) return 0;
    return std::min(clean_scale_of(lowest), clean_scale_of(highest));
  }
};

}  // namespace

std::int32_t convert_largest_clean_scale(std::span<const float> coordinates) {
  CoordinateExtremes extremes;
  for (const float c : coordinates) extremes.add(c);
  return extremes.largest_clean_scale();
}

static std::int32_t largest_clean_scale(const MeshStore& store) {
  CoordinateExtremes extremes;
  for (const MeshObject* object = store.object_list; object != nullptr; object = object->next) {
    for (const VertexBlock* block = object->vertex_blocks; block != nullptr; block = block->next) {
      for (int slot = 0; slot < block->used; ++slot) {
        extremes.add(block->positions[slot].x);
        extremes.add(block->positions[slot].y);
        extremes.add(block->positions[slot].z);
      }
    }
  }
  return extremes.largest_clean_scale();
}

// Faces with an area in the source, and those of them that lose it when the
// positions are written at scale; more than one in a hundred is a warning.
static void take_grid_figures(const GridFigures& figures, ConvertResult* result) {
  result->faces_with_area = figures.faces_with_area;
  result->faces_lost_area = figures.faces_lost_area;
  // a few slivers are a model's own; more than one face in a hundred is the grid's
  if (result->faces_lost_area * 100 > result->faces_with_area) result->warnings |= CONVERT_WARNED_GRID;
}

// Whether writing to output would destroy the input it was converted from.
static bool output_is_input(const ConvertRequest& request, const char* output) {
  if (request.path == nullptr) return false;
  if (!request.dos_names) return replace_would_overwrite(request.path, output);
  std::string input;
  return platform_find_file(request.path, &input) &&
         replace_would_overwrite(input.c_str(), platform_output_path(output).c_str());
}

// Writes the store; *grid, when given, receives the grid figures from the
// writer's own pass over the positions, or from a pass of their own when
// nothing is written.
static ConvertStatus save(const ConvertRequest& request, const ConvertSink& sink, const MeshStore& store,
                          GridFigures* grid, ConvertResult* result) {
  const std::int32_t scale = result->scale;
  if (sink.path != nullptr) {
    if (output_is_input(request, sink.path)) {
      if (grid != nullptr) *grid = measure_grid_figures(store, scale);
      return CONVERT_ERR_OVER_INPUT;
    }
    const SaveStatus status = write_model_file(store, sink.path, scale, NORMAL_SCALE, result->has_texture_coords,
                                               request.dos_names, &result->save_error, grid);
    // nothing was encoded when the output could not be opened
    if (grid != nullptr && (status == SAVE_ERR_OPEN || status == SAVE_ERR_NOT_REGULAR)) {
      *grid = measure_grid_figures(store, scale);
    }
    return from_save_status(status, &result->warnings);
  }
  if (sink.bytes != nullptr) {
    const SaveStatus status =
        write_model_bytes(store, sink.bytes, scale, NORMAL_SCALE, result->has_texture_coords, grid);
    return from_save_status(status, &result->warnings);
  }
  if (grid != nullptr) *grid = measure_grid_figures(store, scale);
  return CONVERT_OK;
}

static ConvertStatus run(const ConvertRequest& request, const ConvertSink& sink, ConvertResult* result) {
  MeshStore local;
  MeshStore* store = sink.store != nullptr ? sink.store : &local;
  Vector3 center{};
  bool has_center = false;
  const ConvertStatus loaded = load(request, store, result, &center, &has_center);
  if (loaded != CONVERT_OK) return loaded;
  if (request.options.refuse_empty && mesh_total_faces(store) == 0) return CONVERT_ERR_NO_TRIANGLES;
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    result->objects.push_back(ObjectCounts{object->face_count, object->vertex_count});
  }
  // normals from the positions as read, then the move to the centre
  if (compute_all_normals(store)) result->warnings |= CONVERT_WARNED_NORMALS;
  if (has_center) translate_model(store, center);
  result->scale = request.options.scale;
  const bool measure = request.options.auto_scale || request.options.measure_grid;
  if (measure) {
    result->largest_scale = largest_clean_scale(*store);
    if (request.options.auto_scale) result->scale = result->largest_scale > 0 ? result->largest_scale : 1;
  }
  GridFigures grid;
  const ConvertStatus saved = save(request, sink, *store, measure ? &grid : nullptr, result);
  if (measure) take_grid_figures(grid, result);
  return saved;
}

// Failures that a step throws become statuses: a conversion never throws.
template <class Step>
static ConvertStatus guarded(ConvertResult* result, Step step) {
  try {
    result->status = step();
  } catch (const std::bad_alloc&) {
    result->status = CONVERT_ERR_MEMORY;
  } catch (const std::exception& error) {
    result->status = CONVERT_ERR_READ;
    result->detail = error.what();
  }
  return result->status;
}

ConvertStatus convert_run(const ConvertRequest& request, const ConvertSink& sink, ConvertResult* result) {
  *result = ConvertResult{};
  return guarded(result, [&] { return run(request, sink, result); });
}

ConvertStatus convert_read(const ConvertRequest& request, MeshStore* store, ConvertResult* result) {
  *result = ConvertResult{};
  mesh_reset(store);
  return guarded(result, [&]() -> ConvertStatus {
    if (!has_source(request)) return CONVERT_ERR_OPEN;
    if (request.path == nullptr || request.format == FORMAT_OTHER) {
      PlainModel model;
      const ConvertStatus status =
          request.path == nullptr ? read_in_memory(request, &model) : import_other(request, &model, result);
      if (status != CONVERT_OK) return status;
      if (plain_to_store(model, store) != MESH_OK) return CONVERT_ERR_MEMORY;
    } else {
      const ConvertStatus status = read_own_facing(request, true, store, result);
      count_store(*store, result);
      if (status != CONVERT_OK) return status;
    }
    count_store(*store, result);
    return check_store(*store);
  });
}

ConvertStatus convert_for_display(const ConvertRequest& request, MeshStore* store, ConvertResult* result) {
  const ConvertStatus status = convert_read(request, store, result);
  if (status != CONVERT_OK && status != CONVERT_ERR_TOO_LARGE && status != CONVERT_ERR_MISSING_VERTEX) {
    return status;
  }
  for (const MeshObject* object = store->object_list; object != nullptr; object = object->next) {
    result->objects.push_back(ObjectCounts{object->face_count, object->vertex_count});
  }
  if (compute_all_normals(store)) result->warnings |= CONVERT_WARNED_NORMALS;
  center_model(store, request.options.center);
  return status;
}

void convert_scale_limits(const MeshStore& store, std::int32_t* plain, std::int32_t* centered) {
  *plain = largest_clean_scale(store);
  PlainModel copy;
  plain_from_store(store, &copy);
  MeshStore moved;
  if (plain_to_store(copy, &moved) != MESH_OK) throw std::bad_alloc();
  center_model(&moved, 1);
  *centered = largest_clean_scale(moved);
}

void convert_grid_figures(const MeshStore& store, std::int32_t scale, std::uint64_t* faces_with_area,
                          std::uint64_t* faces_lost_area) {
  const GridFigures figures = measure_grid_figures(store, scale);
  *faces_with_area = figures.faces_with_area;
  *faces_lost_area = figures.faces_lost_area;
}
