// Steps on a plain model that use meshoptimizer, in the optional qzm_meshopt
// library: fitting an oversized model into the output's 16-bit counts by
// simplifying it, and reordering faces and vertices for the GPU caches.
#pragma once

#include <cstddef>

#include "mesh/plain_model.h"

// The simplifier a fit needed.
enum class FitSimplifier {
  none,      // nothing was simplified
  topology,  // meshopt_simplify alone: seams and surface held
  sloppy,    // some objects needed meshopt_simplifySloppy: their seams may tear
};

// "none", "topology" or "sloppy".
const char* fit_simplifier_name(FitSimplifier simplifier);

struct FitReport {
  std::size_t faces_before = 0;
  std::size_t faces_after = 0;
  std::size_t vertices_before = 0;
  std::size_t vertices_after = 0;
  // The simplifier's largest deviation over the objects (an object's passes
  // added up, a bound), relative to the largest side of the whole model's
  // bounding box; 0 when nothing was simplified.
  double error = 0.0;
  int passes = 0;     // simplifier rounds of both kinds; 0 when none was needed
  bool fits = false;  // both totals below 65536, and the faces within max_faces when given
  FitSimplifier simplifier = FitSimplifier::none;
  std::size_t sloppy_objects = 0;   // objects the sloppy simplifier changed
  std::size_t emptied_objects = 0;  // objects that had faces and have none left
  std::size_t duplicate_faces = 0;  // faces dropped as copies of an earlier face of their object
};

// Simplifies the model until its vertex and face totals are both below 65536
// and its faces at most max_faces (when max_faces > 0). Vertices no face uses
// are always dropped (the others keep their order, their texture pairs with
// them); a model that then fits comes back otherwise unchanged. Otherwise
// faces that repeat an earlier face of
// their object (the same positions from any corner, the same winding) go
// first, then each object gets a share of the face budget in proportion to
// its faces; objects keep their order and names.
//
// First the topology-keeping simplifier: vertices at one position (texture
// seams, hard-edge copies) collapse together or not at all, so neither the
// surface nor the texture tears. Where it stops above the budget (vertices
// locked by seams, or every vertex copied per face), the fit starts again
// from the input: each object goes to its share by the topology-keeping
// simplifier when that gets there, and by the sloppy one when not. That one
// clusters positions alone: each face it keeps uses vertices of the input,
// with their own texture pairs, but the copies at one position merge into
// one of them, so texture seams and hard edges may tear. Its grid steps land
// under the shares, so they are stretched to use what the budget allows, and
// an object whose share is too small for any face is left empty (named, in
// its place).
//
// A simplified object loses its smoothing masks: neither simplifier tells
// which input face an output face came from (split hard edges before
// fitting). An object with a corner past its vertices is left as it is and
// keeps fits false. So does a budget under the fewest faces the simplifiers
// can leave, but it does not empty the model: the object that comes smallest
// keeps those fewest faces (the others none), for the caller to refuse.
FitReport fit_model(PlainModel* model, std::size_t max_faces);

// floor(budget * part / whole) for part <= whole: an object's share of a face
// budget by its faces, exact for any counts and any width of size_t (a
// 32-bit product overflows at 65534 times 65,538 faces).
std::size_t proportional_share(std::size_t budget, std::size_t part, std::size_t whole);

struct OptimizeReport {
  // Transformed vertices per face for a 16-entry FIFO cache, over all faces.
  double miss_ratio_before = 0.0;
  double miss_ratio_after = 0.0;
  std::size_t objects_skipped = 0;  // objects with a corner past their vertices
};

// Per object: faces reordered for the post-transform vertex cache, then
// vertices for fetch order (positions and texture pairs together, a missing
// pair written out as (0, 0); vertices no face uses go last, in their order).
// Every face keeps its corners a, b, c in order, so the faces' texture and
// winding stay; smoothing masks, when there is one per face, follow their faces.
OptimizeReport optimize_model(PlainModel* model);
