// Fitting and cache ordering on top of meshoptimizer.
#include "geometry/mesh_optimize.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cfloat>  // FLT_MAX
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "mesh/real_convert.h"
#include "mesh/value_bits.h"

static_assert(std::is_same_v<unsigned int, std::uint32_t>, "meshoptimizer takes unsigned int indices");
static_assert(sizeof(Vector3) == 3 * sizeof(float), "positions are handed over as packed floats");

namespace {

constexpr std::size_t COUNT_LIMIT = static_cast<std::size_t>(MODEL_COUNT_LIMIT) - 1;
constexpr unsigned int CACHE_SIZE = 16;
constexpr int MAX_PASSES = 16;
// Below the exact vertex ratio, as seams keep a few more vertices than the
// face ratio predicts; saves a pass in most models.
constexpr double VERTEX_MARGIN = 0.97;
// The budget round's search: doublings of the shares, then halvings between
// the last scale within the budget and the first over it.
constexpr double MAX_SCALE = 1024.0;
constexpr int BISECTIONS = 6;
constexpr int TOPOLOGY_CALLS = 2;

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

// A face's corners rotated so the smallest comes first: the same face with
// the same winding, whichever corner a reorder starts it at.
std::array<std::uint32_t, 3> face_key(const std::uint32_t* c) {
  if (c[1] < c[0] && c[1] <= c[2]) return {c[1], c[2], c[0]};
  if (c[2] < c[0] && c[2] < c[1]) return {c[2], c[0], c[1]};
  return {c[0], c[1], c[2]};
}

// Drops the faces that repeat an earlier face of the object at the same
// positions, from any corner; returns how many. The reverse winding is the
// face's other side (a leaf seen from below), so it stays. Copies draw
// nothing new, yet cost the simplifiers time and the budget faces.
std::size_t remove_duplicate_faces(PlainObject* object) {
  const std::size_t count = face_count(*object);
  if (count < 2) return 0;
  // one number per position, so corners at one position compare equal; the
  // remap hashes bytes, so -0 is taken as the +0 it equals
  std::vector<Vector3> values(object->positions);
  for (Vector3& p : values)
    p = Vector3{without_negative_zero(p.x), without_negative_zero(p.y), without_negative_zero(p.z)};
  std::vector<std::uint32_t> at(values.size());
  meshopt_generateVertexRemap(at.data(), nullptr, at.size(), values.data(), at.size(), sizeof(Vector3));
  std::vector<std::pair<std::array<std::uint32_t, 3>, std::uint32_t>> faces(count);
  for (std::size_t f = 0; f < count; ++f) {
    const std::uint32_t* c = &object->corners[3 * f];
    const std::uint32_t positions[3] = {at[c[0]], at[c[1]], at[c[2]]};
    faces[f] = {face_key(positions), static_cast<std::uint32_t>(f)};
  }
  std::sort(faces.begin(), faces.end());  // the first of each run is the earliest
  std::vector<bool> copy(count, false);
  for (std::size_t k = 1; k < count; ++k) copy[faces[k].second] = faces[k].first == faces[k - 1].first;
  const bool masks = object->smoothing.size() == count;
  std::size_t kept = 0;
  for (std::size_t f = 0; f < count; ++f) {
    if (copy[f]) continue;
    std::copy_n(&object->corners[3 * f], 3, &object->corners[3 * kept]);
    if (masks) object->smoothing[kept] = object->smoothing[f];
    ++kept;
  }
  object->corners.resize(3 * kept);
  if (masks) object->smoothing.resize(kept);
  return count - kept;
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
  bool movable = false;    // valid corners and the simplifier still makes progress
  double error = 0.0;      // absolute deviation summed over the passes
  std::size_t weight = 0;  // faces before fitting: the object's claim on the budget
  bool sloppy = false;     // the sloppy simplifier changed it
};

// Puts corners in place of the object's faces when they differ, adding the
// simplifier's absolute error; returns whether it did.
bool replace_faces(PlainObject* object, std::vector<std::uint32_t> corners, double error, ObjectState* state) {
  if (corners == object->corners) return false;
  state->error += error;
  object->corners = std::move(corners);
  object->smoothing.clear();  // the faces no longer map to the input's
  compact_vertices(object);
  return true;
}

float object_scale(const PlainObject& object) {
  if (object.positions.empty()) return 0.0f;
  return meshopt_simplifyScale(&object.positions[0].x, object.positions.size(), sizeof(Vector3));
}

// One simplifier pass over object toward target_faces; returns whether the
// object changed. The position-only buffer makes vertices at one position
// wedges of a seam, which meshoptimizer moves together or keeps in place.
bool simplify_object(PlainObject* object, std::size_t target_faces, ObjectState* state) {
  // an object a sloppy pass emptied has nothing left to simplify
  if (object->corners.empty() || object->positions.empty()) return false;
  const std::size_t index_count = object->corners.size();
  std::vector<std::uint32_t> result(index_count);
  float relative_error = 0.0f;
  const std::size_t kept =
      meshopt_simplify(result.data(), object->corners.data(), index_count, &object->positions[0].x,
                       object->positions.size(), sizeof(Vector3), 3 * target_faces, FLT_MAX, 0, &relative_error);
  result.resize(kept);
  const double error = double{relative_error} * double{object_scale(*object)};
  return replace_faces(object, std::move(result), error, state);
}

// An object's faces brought to a target, over its vertices as they are.
struct Reduced {
  std::vector<std::uint32_t> corners;
  std::size_t vertices = 0;  // those the faces use: what the compaction keeps
  double error = 0.0;        // absolute
  bool sloppy = false;
};

std::size_t used_vertices(const std::vector<std::uint32_t>& corners, std::size_t vertex_count) {
  std::vector<bool> used(vertex_count, false);
  std::size_t count = 0;
  for (const std::uint32_t c : corners) {
    count += !used[c];
    used[c] = true;
  }
  return count;
}

// The topology-keeping simplifier when it reaches target_faces; otherwise
// the sloppy one, from the object as it is. That one clusters positions on a
// grid and keeps one input vertex per cell, so its faces index the object's
// vertices (texture pairs stay with them through the compaction) and are at
// most target_faces. No error bound on either, as the budget is the promise.
Reduced reduce_object(const PlainObject& object, std::size_t target_faces) {
  Reduced out;
  out.corners = object.corners;
  if (face_count(object) <= target_faces) {
    out.vertices = used_vertices(out.corners, object.positions.size());
    return out;
  }
  const float* positions = &object.positions[0].x;
  const double scale = object_scale(object);
  const std::size_t target_indices = 3 * target_faces;
  std::vector<std::uint32_t> result(object.corners.size());
  // a second call sometimes gets past what the first left
  for (int call = 0; call < TOPOLOGY_CALLS && out.corners.size() > target_indices; ++call) {
    float relative_error = 0.0f;
    const std::size_t kept =
        meshopt_simplify(result.data(), out.corners.data(), out.corners.size(), positions, object.positions.size(),
                         sizeof(Vector3), target_indices, FLT_MAX, 0, &relative_error);
    if (kept >= out.corners.size()) break;  // stuck: seams or borders lock what is left
    out.error += double{relative_error} * scale;
    out.corners.assign(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  if (out.corners.size() <= target_indices) {
    out.vertices = used_vertices(out.corners, object.positions.size());
    return out;
  }

  float relative_error = 0.0f;
  const std::size_t kept =
      meshopt_simplifySloppy(result.data(), object.corners.data(), object.corners.size(), positions,
                             object.positions.size(), sizeof(Vector3), target_indices, FLT_MAX, &relative_error);
  const std::size_t within = std::min(kept, target_indices);  // the promise, whatever the library does
  out.corners.assign(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(within));
  out.vertices = used_vertices(out.corners, object.positions.size());
  out.error = double{relative_error} * scale;
  out.sloppy = true;
  return out;
}

// The fewest faces, but not none, the simplifiers leave of an object with
// faces: doublings of the target from one face until some face stays, then
// halvings back toward the last target that left none. Small targets empty
// an object (a sloppy grid of one cell; flat-shaded box corners lock the
// topology pass, and the sloppy step below its 12 faces is none).
Reduced smallest_reduction(const PlainObject& object) {
  std::size_t empty = 0;  // a target that left no face; 0 while none has
  std::size_t target = 1;
  Reduced best = reduce_object(object, target);
  // at its own face count an object keeps every face, so this ends
  while (best.corners.empty()) {
    empty = target;
    target *= 2;
    best = reduce_object(object, target);
  }
  for (int step = 0; step < BISECTIONS && target - empty > 1; ++step) {
    const std::size_t middle = empty + (target - empty) / 2;
    Reduced trial = reduce_object(object, middle);
    if (trial.corners.empty()) {
      empty = middle;
      continue;
    }
    target = middle;
    if (trial.corners.size() < best.corners.size()) best = std::move(trial);
  }
  return best;
}

// The face total a pass aims at: the budget, or fewer when the vertices,
// which follow the faces, are the ones over.
std::size_t pass_target(const PlainModel& model, std::size_t face_budget) {
  const std::size_t faces_now = plain_face_count(model);
  const std::size_t vertices_now = plain_vertex_count(model);
  std::size_t target_total = std::min(face_budget, faces_now);
  if (vertices_now > COUNT_LIMIT) {
    const double by_vertices = static_cast<double>(faces_now) * VERTEX_MARGIN * static_cast<double>(COUNT_LIMIT) /
                               static_cast<double>(vertices_now);
    if (by_vertices < static_cast<double>(target_total)) {
      target_total = static_cast<std::size_t>(std::max(to_int_trunc(by_vertices), 0));
    }
  }
  return target_total;
}

struct Totals {
  std::size_t faces = 0;
  std::size_t vertices = 0;
};

// One round over the objects that can be cut, each aiming at scale times
// its share of target_total by its faces before fitting (an object within
// that keeps its faces). Scale 1 meets target_total. Objects the
// topology-keeping simplifier cannot take to their aim land well under it
// by the sloppy grid's steps, small shares come to no face at all, and the
// sloppy simplifier merges the copies that made a vertex-bound target_total
// low, so larger scales are tried while the faces stay within face_budget and
// the vertices within the limit. Empty when nothing can be cut.
std::vector<Reduced> budget_round(const PlainModel& model, const std::vector<ObjectState>& states,
                                  std::size_t target_total, std::size_t face_budget) {
  const std::size_t count = model.objects.size();
  std::vector<bool> cut(count, false);
  Totals fixed;
  double weight_sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const PlainObject& object = model.objects[i];
    if (corners_in_range(object) && face_count(object) > 0) {
      cut[i] = true;
      weight_sum += static_cast<double>(states[i].weight);
    } else {
      fixed.faces += face_count(object);
      fixed.vertices += object.positions.size();
    }
  }
  if (weight_sum == 0.0 || fixed.faces > target_total) return {};
  const double share = static_cast<double>(target_total - fixed.faces);
  auto aim = [&](std::size_t i, double scale) {
    return scale * share * static_cast<double>(states[i].weight) / weight_sum;
  };
  auto within = [&](const Totals& t) { return t.faces <= face_budget && t.vertices <= COUNT_LIMIT; };

  auto run = [&](double scale, std::vector<Reduced>* round) {
    round->assign(count, Reduced{});
    Totals total = fixed;
    for (std::size_t i = 0; i < count; ++i) {
      if (!cut[i]) continue;
      const double faces = static_cast<double>(face_count(model.objects[i]));
      (*round)[i] = reduce_object(model.objects[i], static_cast<std::size_t>(std::min(aim(i, scale), faces)));
      total.faces += (*round)[i].corners.size() / 3;
      total.vertices += (*round)[i].vertices;
    }
    return total;
  };
  auto all_kept = [&](double scale) {
    for (std::size_t i = 0; i < count; ++i) {
      if (cut[i] && aim(i, scale) < static_cast<double>(face_count(model.objects[i]))) return false;
    }
    return true;
  };

  std::vector<Reduced> best;
  Totals best_total = run(1.0, &best);
  // vertices over: the next round aims lower
  if (!within(best_total)) return best;
  std::vector<Reduced> trial;
  double good = 1.0;
  double bad = 0.0;  // 0 while no scale has gone over
  auto keep_if_within = [&](double scale, const Totals& total) {
    if (!within(total)) {
      bad = scale;
      return;
    }
    good = scale;
    if (total.faces >= best_total.faces) {
      best_total = total;
      best.swap(trial);
    }
  };
  for (double scale = 2.0; bad == 0.0 && scale <= MAX_SCALE && !all_kept(good); scale *= 2.0) {
    keep_if_within(scale, run(scale, &trial));
  }
  for (int step = 0; bad > 0.0 && step < BISECTIONS; ++step) {
    const double scale = 0.5 * (good + bad);
    keep_if_within(scale, run(scale, &trial));
  }

  // Alike objects step together, so the room left can be as large as the
  // budget (forty beads at 12 faces each against 400: none at all). Objects
  // short of their aim at the first scale over take it in turn, largest first.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < count; ++i) {
    if (cut[i]) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&states](std::size_t a, std::size_t b) { return states[a].weight > states[b].weight; });
  for (const std::size_t i : order) {
    const std::size_t now = best[i].corners.size() / 3;
    const double faces = static_cast<double>(face_count(model.objects[i]));
    const auto aim_over = static_cast<std::size_t>(bad > 0.0 ? std::min(aim(i, bad), faces) : faces);
    const std::size_t target = std::min(aim_over, now + (face_budget - best_total.faces));
    if (target <= now) continue;
    Reduced more = reduce_object(model.objects[i], target);
    const std::size_t got = more.corners.size() / 3;
    if (got <= now || best_total.vertices - best[i].vertices + more.vertices > COUNT_LIMIT) continue;
    best_total.faces += got - now;
    best_total.vertices = best_total.vertices - best[i].vertices + more.vertices;
    best[i] = std::move(more);
  }
  return best;
}

}  // namespace

const char* fit_simplifier_name(FitSimplifier simplifier) {
  switch (simplifier) {
    case FitSimplifier::none:
      return "none";
    case FitSimplifier::topology:
      return "topology";
    case FitSimplifier::sloppy:
      return "sloppy";
  }
  return "none";
}

std::size_t proportional_share(std::size_t budget, std::size_t part, std::size_t whole) {
  // budget * part taken bit by bit of budget, as a quotient and a remainder
  // below whole, so that no sum passes whole: part <= whole keeps the
  // quotient within budget
  if (whole == 0) return 0;
  std::size_t quotient = 0;
  std::size_t remainder = 0;
  for (int bit = std::numeric_limits<std::size_t>::digits - 1; bit >= 0; --bit) {
    quotient <<= 1;
    if (remainder >= whole - remainder) {
      remainder -= whole - remainder;
      ++quotient;
    } else {
      remainder += remainder;
    }
    if ((budget >> bit) & 1u) {
      if (remainder >= whole - part) {
        remainder -= whole - part;
        ++quotient;
      } else {
        remainder += part;
      }
    }
  }
  return quotient;
}

FitReport fit_model(PlainModel* model, std::size_t max_faces) {
  FitReport report;
  report.faces_before = plain_face_count(*model);
  report.vertices_before = plain_vertex_count(*model);
  const std::size_t face_budget = max_faces > 0 ? std::min(max_faces, COUNT_LIMIT) : COUNT_LIMIT;
  // a vertex no face uses would be written with a zero normal, within the
  // budget or not
  for (PlainObject& object : model->objects) {
    if (corners_in_range(object)) compact_vertices(&object);
  }
  if (model_fits(*model, face_budget)) {
    report.faces_after = report.faces_before;
    report.vertices_after = plain_vertex_count(*model);
    report.fits = true;
    return report;
  }

  std::vector<const PlainObject*> all;
  for (const PlainObject& object : model->objects) all.push_back(&object);
  const double model_extent = extent_of(all);

  std::vector<ObjectState> states(model->objects.size());
  for (std::size_t i = 0; i < model->objects.size(); ++i) {
    PlainObject& object = model->objects[i];
    if (corners_in_range(object)) {
      report.duplicate_faces += remove_duplicate_faces(&object);
      compact_vertices(&object);  // the copies' own vertices
    }
    states[i].movable = corners_in_range(object) && face_count(object) > 0;
    states[i].weight = face_count(object);
  }
  PlainModel input = *model;  // to start again from, should the topology pass fall short

  while (!model_fits(*model, face_budget) && report.passes < MAX_PASSES) {
    const std::size_t target_total = pass_target(*model, face_budget);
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
      const std::size_t target = proportional_share(share, face_count(object), movable_faces);
      if (simplify_object(&object, target, &states[i])) {
        changed = true;
        report.simplifier = FitSimplifier::topology;
      } else if (target < face_count(object)) {
        states[i].movable = false;  // stuck: seams or borders lock what is left
      }
    }
    if (!changed) break;
  }

  // Where the topology pass stopped short, it squeezed the objects it could
  // still shrink to make room for those it could not. Start again from the
  // input with every object held to its own share, and let the sloppy
  // simplifier take the objects the topology one cannot. Each round meets
  // the face target; more rounds only follow vertices still over.
  if (!model_fits(*model, face_budget)) {
    *model = input;
    for (ObjectState& state : states) state.error = 0.0;
    report.simplifier = FitSimplifier::none;
  }
  for (int rounds = 0; !model_fits(*model, face_budget) && rounds < MAX_PASSES; ++rounds) {
    std::vector<Reduced> round = budget_round(*model, states, pass_target(*model, face_budget), face_budget);
    if (round.empty()) break;  // only objects with corners past their vertices are left
    ++report.passes;
    bool changed = false;
    for (std::size_t i = 0; i < model->objects.size(); ++i) {
      if (!corners_in_range(model->objects[i])) continue;
      const bool sloppy = round[i].sloppy;
      if (replace_faces(&model->objects[i], std::move(round[i].corners), round[i].error, &states[i])) {
        changed = true;
        states[i].sloppy = states[i].sloppy || sloppy;
        if (report.simplifier == FitSimplifier::none) report.simplifier = FitSimplifier::topology;
      }
    }
    if (!changed) break;
  }
  // A budget under the fewest faces the simplifiers can leave empties every
  // object; an empty model is no level of detail. The one object that can
  // come smallest stays at that, and fits tells the caller it is over.
  if (plain_face_count(*model) == 0) {
    std::size_t pick = input.objects.size();  // stays so when the input had no face
    Reduced smallest;
    for (std::size_t i = 0; i < input.objects.size(); ++i) {
      if (!corners_in_range(input.objects[i]) || face_count(input.objects[i]) == 0) continue;
      Reduced reduced = smallest_reduction(input.objects[i]);
      if (pick == input.objects.size() || reduced.corners.size() < smallest.corners.size()) {
        pick = i;
        smallest = std::move(reduced);
      }
    }
    if (pick < input.objects.size()) {
      ++report.passes;
      model->objects[pick] = input.objects[pick];
      states[pick].error = 0.0;
      states[pick].sloppy = smallest.sloppy;
      replace_faces(&model->objects[pick], std::move(smallest.corners), smallest.error, &states[pick]);
      if (report.simplifier == FitSimplifier::none) report.simplifier = FitSimplifier::topology;
    }
  }
  for (const ObjectState& state : states) {
    if (state.sloppy) report.simplifier = FitSimplifier::sloppy;
  }

  double largest_error = 0.0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    largest_error = std::max(largest_error, states[i].error);
    report.sloppy_objects += states[i].sloppy;
    report.emptied_objects += states[i].weight > 0 && face_count(model->objects[i]) == 0;
  }
  report.error = model_extent > 0.0 ? largest_error / model_extent : 0.0;
  report.faces_after = plain_face_count(*model);
  report.vertices_after = plain_vertex_count(*model);
  report.fits = model_fits(*model, face_budget);
  return report;
}

namespace {

// For each face of reordered, the face of original it is; empty when the
// two are not the same faces.
std::vector<std::uint32_t> face_sources(const std::vector<std::uint32_t>& original,
                                        const std::vector<std::uint32_t>& reordered) {
  const std::size_t count = original.size() / 3;
  if (reordered.size() != original.size()) return {};
  // the faces by key, equal keys in face order; each key made once
  auto sorted_faces = [count](const std::vector<std::uint32_t>& corners) {
    std::vector<std::pair<std::array<std::uint32_t, 3>, std::uint32_t>> keyed(count);
    for (std::uint32_t f = 0; f < count; ++f) keyed[f] = {face_key(&corners[3 * f]), f};
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::uint32_t> order(count);
    for (std::size_t k = 0; k < count; ++k) order[k] = keyed[k].second;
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

// meshoptimizer's cache order rescores every live face of a vertex in the
// cache after each face it emits, so its cost grows with the square of a
// vertex's valence: a fan of 25,000 faces around one vertex takes seconds.
// The order is therefore taken over corners where each vertex on more than
// FAN_LIMIT faces stands as copies, each on FAN_LIMIT neighbouring faces of
// its fan. Models without such a vertex are ordered as before; the copies of
// a hub are one vertex again afterwards.
constexpr std::uint32_t FAN_LIMIT = 64;

struct SplitFans {
  std::vector<std::uint32_t> corners;  // empty when no vertex is over the limit
  std::vector<std::uint32_t> owner;    // the vertex of each copy past vertex_count
};

// The corners of one hub (positions in corners) in fan order: each face
// followed by the face whose next corner after the hub is this face's last,
// so that a run of FAN_LIMIT is a piece of the fan however the faces came.
void order_fan(const std::vector<std::uint32_t>& corners, std::vector<std::uint32_t>* hub_corners) {
  const std::size_t n = hub_corners->size();
  auto after = [&corners](std::uint32_t k, std::uint32_t step) { return corners[k - k % 3 + (k % 3 + step) % 3]; };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_next(n);  // (corner after the hub, item)
  for (std::uint32_t i = 0; i < n; ++i) by_next[i] = {after((*hub_corners)[i], 1), i};
  std::sort(by_next.begin(), by_next.end());
  std::vector<std::size_t> cursor(n);  // per run of one next corner, its first item not yet taken
  for (std::size_t r = 0; r < n; ++r) cursor[r] = r;
  std::vector<bool> taken(n, false);
  std::vector<std::uint32_t> ordered;
  ordered.reserve(n);
  for (std::uint32_t first = 0; first < n; ++first) {
    for (std::uint32_t item = first; !taken[item];) {
      taken[item] = true;
      ordered.push_back((*hub_corners)[item]);
      const std::uint32_t last = after((*hub_corners)[item], 2);
      const auto run = static_cast<std::size_t>(
          std::lower_bound(by_next.begin(), by_next.end(), std::pair<std::uint32_t, std::uint32_t>{last, 0u}) -
          by_next.begin());
      if (run == n) break;  // no face starts where this one ends: the fan's open edge
      std::size_t& at = cursor[run];
      while (at < n && by_next[at].first == last && taken[by_next[at].second]) ++at;
      if (at == n || by_next[at].first != last) break;
      item = by_next[at].second;
    }
  }
  *hub_corners = std::move(ordered);
}

SplitFans split_fans(const std::vector<std::uint32_t>& corners, std::size_t vertex_count) {
  SplitFans split;
  std::vector<std::uint32_t> valence(vertex_count, 0);
  bool over = false;
  for (const std::uint32_t c : corners) over = ++valence[c] > FAN_LIMIT || over;
  if (!over) return split;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hub_corners;  // (hub, position in corners)
  for (std::size_t k = 0; k < corners.size(); ++k) {
    if (valence[corners[k]] > FAN_LIMIT) hub_corners.emplace_back(corners[k], static_cast<std::uint32_t>(k));
  }
  std::sort(hub_corners.begin(), hub_corners.end());
  split.corners = corners;
  std::vector<std::uint32_t> fan;
  for (std::size_t begin = 0; begin < hub_corners.size();) {
    const std::uint32_t hub = hub_corners[begin].first;
    fan.clear();
    std::size_t end = begin;
    for (; end < hub_corners.size() && hub_corners[end].first == hub; ++end) fan.push_back(hub_corners[end].second);
    order_fan(corners, &fan);
    const auto first_copy = static_cast<std::uint32_t>(vertex_count + split.owner.size());
    split.owner.insert(split.owner.end(), (fan.size() - 1) / FAN_LIMIT, hub);
    for (std::size_t r = FAN_LIMIT; r < fan.size(); ++r) {
      split.corners[fan[r]] = first_copy + static_cast<std::uint32_t>(r / FAN_LIMIT) - 1;
    }
    begin = end;
  }
  return split;
}

std::size_t transformed_vertices(const std::vector<std::uint32_t>& corners, std::size_t vertex_count);

// The faces of corners in meshoptimizer's cache order. Where fans were split,
// its FIFO order (linear whatever the valence, and better along a fan) is
// tried too, and the one with fewer misses kept.
std::vector<std::uint32_t> cache_order(const std::vector<std::uint32_t>& corners, std::size_t vertex_count) {
  std::vector<std::uint32_t> reordered(corners.size());
  SplitFans split = split_fans(corners, vertex_count);
  if (split.corners.empty()) {
    meshopt_optimizeVertexCache(reordered.data(), corners.data(), corners.size(), vertex_count);
    return reordered;
  }
  meshopt_optimizeVertexCache(reordered.data(), split.corners.data(), split.corners.size(),
                              vertex_count + split.owner.size());
  for (std::uint32_t& c : reordered) {
    if (c >= vertex_count) c = split.owner[c - vertex_count];
  }
  std::vector<std::uint32_t> fifo(corners.size());
  meshopt_optimizeVertexCacheFifo(fifo.data(), corners.data(), corners.size(), vertex_count, CACHE_SIZE);
  if (transformed_vertices(fifo, vertex_count) < transformed_vertices(reordered, vertex_count)) return fifo;
  return reordered;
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
    std::vector<std::uint32_t> reordered = cache_order(object.corners, vertex_count);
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
    std::size_t next =
        meshopt_optimizeVertexFetchRemap(remap.data(), object.corners.data(), object.corners.size(), vertex_count);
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
