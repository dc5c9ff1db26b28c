// Conversions in several threads of one process: the largest legal model
// converted to memory through libqzm, by one thread and by two at once.
// Nothing is shared between conversions, so on two cores two threads should
// convert nearly twice as many models a second as one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "model_builder.h"
#include "qzm/qzm.h"

namespace {

// LARGEST.3DS in a folder of its own, written once for every run.
const std::string& largest_path() {
  static const std::string path = [] {
    char folder[] = "/tmp/qzm-thread-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    const std::string file = std::string(folder) + "/LARGEST.3DS";
    if (!write_file(file, build_3ds(largest_model()))) std::abort();
    return file;
  }();
  return path;
}

void BM_ConvertLargest(benchmark::State& state) {
  const std::string& path = largest_path();
  for (auto _ : state) {
    uint8_t* data = nullptr;
    size_t size = 0;
    if (qzm_convert_to_memory(path.c_str(), nullptr, &data, &size, nullptr) != QZM_OK) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(data);
    qzm_free_buffer(data);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// items_per_second, wall time: the figure to compare between 1 and 2 threads
BENCHMARK(BM_ConvertLargest)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);
