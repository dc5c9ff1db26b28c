// Normals of the largest legal object: the per-vertex face lists of
// compute_all_normals against the plain walk over every face per vertex.
//
// Models, each loaded as one object:
//   0  the largest model of model_builder (smooth sphere, faceted sphere and
//      fan) merged: exactly 65535 vertices and 65535 faces. A closed triangle
//      mesh cannot have as many vertices as faces (F = 2V - 4 + 4g per closed
//      piece), hence the faceted part, as a split-vertex export has.
//   1  one smooth closed sphere at the face limit: 65534 faces, 32769 vertices.
//
// The plain walk costs vertices x faces visits (about 4.3e9 for model 0), so
// it runs on every 64th vertex; full_walk_s scales that to all vertices.
#include <benchmark/benchmark.h>

#include <cmath>  // std::sqrt
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "geometry/geometry.h"
#include "mesh/mesh_store.h"
#include "model_builder.h"
#include "reference_normals.h"

namespace {

constexpr int WALK_STEP = 64;

std::vector<BuildObject> model_parts(std::int64_t model) {
  if (model == 0) return largest_model();
  // 2 * 217 * 151 = 65534 faces
  return {make_sphere("SPHERE", 152, 217, 1000.0f, false)};
}

// Loads the parts into store as one object, faces rebased onto the merged vertices.
void load_one_object(MeshStore* store, const std::vector<BuildObject>& parts) {
  mesh_reset(store);
  bool ok = mesh_new_object(store) != nullptr;
  int base = 0;
  for (const BuildObject& part : parts) {
    for (std::size_t k = 0; k + 2 < part.positions.size(); k += 3)
      ok = ok && mesh_add_vertex(store, part.positions[k], part.positions[k + 1], part.positions[k + 2]) == MESH_OK;
    for (std::size_t k = 0; k + 2 < part.faces.size(); k += 3)
      ok = ok &&
           mesh_add_face(store, base + part.faces[k], base + part.faces[k + 1], base + part.faces[k + 2]) == MESH_OK;
    base += static_cast<int>(part.positions.size() / 3);
  }
  if (!ok || base > 65535) {
    std::fprintf(stderr, "normals_bench: model does not load\n");
    std::exit(1);
  }
}

void set_size_counters(benchmark::State& state, const MeshStore& store) {
  state.counters["vertices"] = store.object_list->vertex_count;
  state.counters["faces"] = store.object_list->face_count;
}

void BM_ComputeAllNormals(benchmark::State& state) {
  MeshStore store;
  load_one_object(&store, model_parts(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(compute_all_normals(&store));
  set_size_counters(state, store);
}
BENCHMARK(BM_ComputeAllNormals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainWalk(benchmark::State& state) {
  MeshStore store;
  load_one_object(&store, model_parts(state.range(0)));
  compute_all_normals(&store);  // the walk sums stored face normals
  const MeshObject* object = store.object_list;
  std::int64_t walked = 0;
  for (auto _ : state) {
    walked = 0;
    for (std::int32_t v = 0; v < object->vertex_count; v += WALK_STEP, ++walked) {
      Vector3 n;
      benchmark::DoNotOptimize(reference_vertex_normal(object, v, &n));
      benchmark::DoNotOptimize(n);
    }
  }
  set_size_counters(state, store);
  state.counters["walked"] = static_cast<double>(walked);
  // seconds per iteration times vertex_count / walked
  state.counters["full_walk_s"] =
      benchmark::Counter(static_cast<double>(walked) / object->vertex_count,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
