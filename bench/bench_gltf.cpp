// Saving big objects as glTF: a wavy grid of up to 1000 x 1000 quads with a
// value for every corner in "QX_VNormals", into .glb bytes (the .gltf form
// adds only the base64 text of the same buffer).
#include <benchmark/benchmark.h>

#include "bench_grid.h"
#include "modeler/formats/gltf/gltf_io.h"

namespace {

void BM_GlbBytes(benchmark::State& state) {
    uint32_t n = uint32_t(state.range(0));
    modeler::Object object = benchgrid::wavyGrid(n, true);
    size_t size = 0;
    for (auto _ : state) {
        std::string bytes, error;
        modeler::GltfLeftOut leftOut;
        if (!modeler::gltfBytes(object, true, &bytes, &leftOut, &error)) state.SkipWithError(error.c_str());
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["polygons"] = double(n) * n;
    state.counters["bytes"] = double(size);
    state.counters["ns_per_polygon"] =
        benchmark::Counter(double(n) * n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GlbBytes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
