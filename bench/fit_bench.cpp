// fit_model on a textured UV sphere of 1,000,000 triangles with a seam
// (2 * 1000 * 500 faces, 501,000 + 2,000 vertices), on one core: the whole
// step, from the oversized model to one within the 16-bit counts.
// The copy of the input each iteration is not timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "geometry/mesh_optimize.h"
#include "model_builder.h"

namespace {

PlainModel million_triangles() {
  const WideMesh mesh = make_seam_sphere(501, 1000, 1000.0f);
  PlainObject object;
  object.named = true;
  object.name = "GLOBE";
  for (std::size_t k = 0; k + 2 < mesh.positions.size(); k += 3)
    object.positions.push_back(Vector3{mesh.positions[k], mesh.positions[k + 1], mesh.positions[k + 2]});
  for (std::size_t k = 0; k + 1 < mesh.uvs.size(); k += 2)
    object.texcoords.push_back(TexCoord{mesh.uvs[k], mesh.uvs[k + 1]});
  object.corners = mesh.faces;
  PlainModel model;
  model.has_texture_coords = 1;
  model.objects.push_back(std::move(object));
  return model;
}

void BM_FitModel(benchmark::State& state) {
  const PlainModel input = million_triangles();
  FitReport report;
  for (auto _ : state) {
    state.PauseTiming();
    PlainModel model = input;
    state.ResumeTiming();
    report = fit_model(&model, 0);
    benchmark::DoNotOptimize(model.objects.data());
  }
  if (!report.fits) {
    std::fprintf(stderr, "fit_bench: the model did not fit\n");
    std::exit(1);
  }
  state.counters["faces_before"] = static_cast<double>(report.faces_before);
  state.counters["faces_after"] = static_cast<double>(report.faces_after);
  state.counters["vertices_after"] = static_cast<double>(report.vertices_after);
  state.counters["passes"] = report.passes;
  state.counters["error"] = report.error;
}
BENCHMARK(BM_FitModel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
