// Fitting and cache ordering on top of meshoptimizer.
#include "geometry/mesh_optimize.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cfloat>  // FLT_MAX
#include <cstdint>
#include <type_traits>
#include <vector>

#include "mesh/real_convert.h"

static_assert(std::is_same_v<unsigned int, std::uint32_t>, "meshoptimizer takes unsigned int indices");
static_assert(sizeof(Vector3) == 3 * sizeof(float), "positions are handed over as packed floats");

namespace {

constexpr std::size_t COUNT_LIMIT = static_cast<std::size_t>(MODEL_COUNT_LIMIT) - 1;
constexpr unsigned int CACHE_SIZE = 16;
constexpr int MAX_PASSES = 16;
// Below the exact vertex ratio, as seams keep a few more vertices than the
// face ratio predicts; saves a pass in most models.
constexpr double VERTEX_MARGIN = 0.97;

bool corners_in_range(const PlainObject& object) {
  const std::size_t vertex_count = object.positions.size();
  return std::all_of(object.corners.begin(), object.corners.end(),
                     [vertex_count](std::uint32_t c) { return c < vertex_count; });
}

std::size_t face_count(const PlainObject& object) { return object.corners.size() / 3; }

// Largest side of the bounding box of the positions, as meshoptimizer
// measures an object.
double extent_of(const std::vector<const PlainObject*>& objects) {
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  for (const PlainObject* object : objects) {
    for (const Vector3& p : object->positions) {
      const float c[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
      any = true;
    }
  }
  if (!any) return 0.0;
  double extent = 0.0;
  for (int k = 0; k < 3; ++k) extent = std::max(extent, double{hi[k]} - double{lo[k]});
  return extent;
}

// Drops the vertices no face uses, keeping the others in order and the
// texture pairs in step (a missing pair becomes (0, 0), as written).
void compact_vertices(PlainObject* object) {
  const std::size_t vertex_count = object->positions.size();
  constexpr std::uint32_t UNUSED = ~0u;
  std::vector<std::uint32_t> new_index(vertex_count, UNUSED);
  for (const std::uint32_t c : object->corners) new_index[c] = 0;
  std::uint32_t kept = 0;
  for (std::size_t v = 0; v < vertex_count; ++v) {
    if (new_index[v] != UNUSED) new_index[v] = kept++;
  }
  if (kept == vertex_count) return;
  const bool textured = !object->texcoords.empty();
  std::vector<Vector3> positions(kept);
  std::vector<TexCoord> texcoords(textured ? kept : 0, TexCoord{0.0f, 0.0f});
  for (std::size_t v = 0; v < vertex_count; ++v) {
    if (new_index[v] == UNUSED) continue;
    positions[new_index[v]] = object->positions[v];
    if (textured && v < object->texcoords.size()) texcoords[new_index[v]] = object->texcoords[v];
  }
  for (std::uint32_t& c : object->corners) c = new_index[c];
  object->positions = std::move(positions);
  object->texcoords = std::move(texcoords);
}

bool model_fits(const PlainModel& model, std::size_t face_budget) {
  return plain_vertex_count(model) <= COUNT_LIMIT && plain_face_count(model) <= face_budget;
}

struct ObjectState {
  bool movable = false;  // valid corners and the simplifier still makes progress
  double error = 0.0;    // absolute deviation summed over the passes
};

// One simplifier pass over object toward target_faces; returns whether the
// object changed. The position-only buffer makes vertices at one position
// wedges of a seam, which meshoptimizer moves together or keeps in place.
bool simplify_object(PlainObject* object, std::size_t target_faces, ObjectState* state) {
  const std::size_t index_count = object->corners.size();
  std::vector<std::uint32_t> result(index_count);
  float relative_error = 0.0f;
  const float* positions = &object->positions[0].x;
  const std::size_t kept =
      meshopt_simplify(result.data(), object->corners.data(), index_count, positions,
                       object->positions.size(), sizeof(Vector3), 3 * target_faces, FLT_MAX, 0,
                       &relative_error);
  result.resize(kept);
  if (result == object->corners) return false;
  const float scale = meshopt_simplifyScale(positions, object->positions.size(), sizeof(Vector3));
  state->error += double{relative_error} * double{scale};
  object->corners = std::move(result);
  object->smoothing.clear();  // the faces no longer map to the input's
  compact_vertices(object);
  return true;
}

}  // namespace

FitReport fit_model(PlainModel* model, std::size_t max_faces) {
  FitReport report;
  report.faces_before = plain_face_count(*model);
  report.vertices_before = plain_vertex_count(*model);
  const std::size_t face_budget = max_faces > 0 ? std::min(max_faces, COUNT_LIMIT) : COUNT_LIMIT;
  if (model_fits(*model, face_budget)) {
    report.faces_after = report.faces_before;
    report.vertices_after = report.vertices_before;
    report.fits = true;
    return report;
  }

  std::vector<const PlainObject*> all;
  for (const PlainObject& object : model->objects) all.push_back(&object);
  const double model_extent = extent_of(all);

  std::vector<ObjectState> states(model->objects.size());
  for (std::size_t i = 0; i < model->objects.size(); ++i) {
    PlainObject& object = model->objects[i];
    states[i].movable = corners_in_range(object) && face_count(object) > 0;
    // unused vertices cost nothing to drop and may already be the overflow
    if (corners_in_range(object)) compact_vertices(&object);
  }

  while (!model_fits(*model, face_budget) && report.passes < MAX_PASSES) {
    // the face total this pass aims at: the budget, or fewer when the
    // vertices, which follow the faces, are the ones over
    const std::size_t faces_now = plain_face_count(*model);
    const std::size_t vertices_now = plain_vertex_count(*model);
    std::size_t target_total = std::min(face_budget, faces_now);
    if (vertices_now > COUNT_LIMIT) {
      const double by_vertices = static_cast<double>(faces_now) * VERTEX_MARGIN *
                                 static_cast<double>(COUNT_LIMIT) / static_cast<double>(vertices_now);
      if (by_vertices < static_cast<double>(target_total)) {
        target_total = static_cast<std::size_t>(std::max(to_int_trunc(by_vertices), 0));
      }
    }
    // objects the simplifier cannot shrink keep their faces; the others
    // share what is left in proportion to their faces
    std::size_t fixed_faces = 0;
    std::size_t movable_faces = 0;
    for (std::size_t i = 0; i < model->objects.size(); ++i) {
      (states[i].movable ? movable_faces : fixed_faces) += face_count(model->objects[i]);
    }
    if (movable_faces == 0) break;
    const std::size_t share = target_total > fixed_faces ? target_total - fixed_faces : 0;
    ++report.passes;
    bool changed = false;
    for (std::size_t i = 0; i < model->objects.size(); ++i) {
      PlainObject& object = model->objects[i];
      if (!states[i].movable) continue;
      // share is below 2^16, so the product stays far inside 64 bits
      const std::size_t target = share * face_count(object) / movable_faces;
      if (simplify_object(&object, target, &states[i])) {
        changed = true;
      } else if (target < face_count(object)) {
        states[i].movable = false;  // stuck: seams or borders lock what is left
      }
    }
    if (!changed) break;
  }

  double largest_error = 0.0;
  for (const ObjectState& state : states) largest_error = std::max(largest_error, state.error);
  report.error = model_extent > 0.0 ? largest_error / model_extent : 0.0;
  report.faces_after = plain_face_count(*model);
  report.vertices_after = plain_vertex_count(*model);
  report.fits = model_fits(*model, face_budget);
  return report;
}

namespace {

// A face's corners rotated so the smallest comes first: the same face with
// the same winding, whichever corner a reorder starts it at.
std::array<std::uint32_t, 3> face_key(const std::uint32_t* c) {
  if (c[1] < c[0] && c[1] <= c[2]) return {c[1], c[2], c[0]};
  if (c[2] < c[0] && c[2] < c[1]) return {c[2], c[0], c[1]};
  return {c[0], c[1], c[2]};
}

// For each face of reordered, the face of original it is; empty when the
// two are not the same faces.
std::vector<std::uint32_t> face_sources(const std::vector<std::uint32_t>& original,
                                        const std::vector<std::uint32_t>& reordered) {
  const std::size_t count = original.size() / 3;
  if (reordered.size() != original.size()) return {};
  auto sorted_faces = [count](const std::vector<std::uint32_t>& corners) {
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t f = 0; f < count; ++f) order[f] = f;
    std::stable_sort(order.begin(), order.end(), [&corners](std::uint32_t a, std::uint32_t b) {
      return face_key(&corners[3 * a]) < face_key(&corners[3 * b]);
    });
    return order;
  };
  const std::vector<std::uint32_t> from = sorted_faces(original);
  const std::vector<std::uint32_t> to = sorted_faces(reordered);
  std::vector<std::uint32_t> source(count);
  for (std::size_t k = 0; k < count; ++k) {
    if (face_key(&original[3 * from[k]]) != face_key(&reordered[3 * to[k]])) return {};
    source[to[k]] = from[k];
  }
  return source;
}

std::size_t transformed_vertices(const std::vector<std::uint32_t>& corners, std::size_t vertex_count) {
  if (corners.empty()) return 0;
  return meshopt_analyzeVertexCache(corners.data(), corners.size(), vertex_count, CACHE_SIZE, 0, 0)
      .vertices_transformed;
}

}  // namespace

OptimizeReport optimize_model(PlainModel* model) {
  OptimizeReport report;
  std::size_t faces = 0;
  std::size_t before = 0;
  std::size_t after = 0;
  for (PlainObject& object : model->objects) {
    if (!corners_in_range(object)) {
      ++report.objects_skipped;
      continue;
    }
    const std::size_t vertex_count = object.positions.size();
    const std::size_t count = face_count(object);
    faces += count;
    const std::size_t missed = transformed_vertices(object.corners, vertex_count);
    before += missed;
    if (count == 0) {
      after += missed;
      continue;
    }

    // The new face order is taken from the cache optimiser, but each face is
    // copied from the input, so its corners keep their order whatever the
    // optimiser does with them.
    std::vector<std::uint32_t> reordered(object.corners.size());
    meshopt_optimizeVertexCache(reordered.data(), object.corners.data(), object.corners.size(), vertex_count);
    const std::vector<std::uint32_t> source = face_sources(object.corners, reordered);
    if (!source.empty()) {
      for (std::size_t f = 0; f < count; ++f) {
        std::copy_n(&object.corners[3 * source[f]], 3, &reordered[3 * f]);
      }
      if (object.smoothing.size() == count) {
        std::vector<std::uint32_t> masks(count);
        for (std::size_t f = 0; f < count; ++f) masks[f] = object.smoothing[source[f]];
        object.smoothing = std::move(masks);
      }
      object.corners = std::move(reordered);
    }

    // fetch order for the used vertices; the unused ones follow in order
    std::vector<std::uint32_t> remap(vertex_count);
    std::size_t next = meshopt_optimizeVertexFetchRemap(remap.data(), object.corners.data(),
                                                        object.corners.size(), vertex_count);
    for (std::uint32_t& r : remap) {
      if (r == ~0u) r = static_cast<std::uint32_t>(next++);
    }
    std::vector<Vector3> positions(vertex_count);
    for (std::size_t v = 0; v < vertex_count; ++v) positions[remap[v]] = object.positions[v];
    object.positions = std::move(positions);
    if (!object.texcoords.empty()) {
      std::vector<TexCoord> texcoords(vertex_count, TexCoord{0.0f, 0.0f});
      for (std::size_t v = 0; v < vertex_count && v < object.texcoords.size(); ++v) {
        texcoords[remap[v]] = object.texcoords[v];
      }
      object.texcoords = std::move(texcoords);
    }
    for (std::uint32_t& c : object.corners) c = remap[c];
    after += transformed_vertices(object.corners, vertex_count);
  }
  if (faces > 0) {
    report.miss_ratio_before = static_cast<double>(before) / static_cast<double>(faces);
    report.miss_ratio_after = static_cast<double>(after) / static_cast<double>(faces);
  }
  return report;
}
