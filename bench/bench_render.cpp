// Shaded pictures of big objects: a wavy grid of up to 1000 x 1000 quads
// drawn at 1024 x 768, with face normals only and with a normal map that
// gives every corner a value of its own (the shape the update leaves).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_grid.h"
#include "host/lw_types.h"
#include "modeler/pictures/render.h"

namespace {

void renderGrid(benchmark::State& state, bool withNormalMap) {
    uint32_t n = uint32_t(state.range(0));
    modeler::Object object = benchgrid::wavyGrid(n, withNormalMap);
    modeler::RenderOptions options;
    options.width = 1024;
    options.height = 768;
    for (auto _ : state) {
        modeler::Raster picture;
        std::string error;
        if (!modeler::renderObject(object, options, &picture, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["polygons"] = double(n) * n;
    state.counters["ns_per_polygon"] =
        benchmark::Counter(double(n) * n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RenderFaceNormals(benchmark::State& state) { renderGrid(state, false); }
void BM_RenderNormalMap(benchmark::State& state) { renderGrid(state, true); }

BENCHMARK(BM_RenderFaceNormals)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNormalMap)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
