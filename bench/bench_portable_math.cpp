// The plug-in's arc cosine, one argument per call and a row of arguments in
// one call, on cosines spread over the whole domain and on cosines near 0,
// as the corners of quads give them (the middle form alone). Argument: the
// count. Counter: per_argument.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "normals/portable_math.h"

namespace {

std::vector<double> cosines(size_t count, double spread) {
    std::vector<double> xs(count);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (double& x : xs) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        x = spread * (-1.0 + 2.0 * double(state >> 11) * 0x1p-53);
    }
    return xs;
}

void perArgument(benchmark::State& state, size_t count) {
    state.counters["per_argument"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AcosOneAtATime(benchmark::State& state, double spread) {
    std::vector<double> xs = cosines(size_t(state.range(0)), spread), results(xs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < xs.size(); ++i) results[i] = portableAcos(xs[i]);
        benchmark::DoNotOptimize(results.data());
    }
    perArgument(state, xs.size());
}

void AcosManyAtOnce(benchmark::State& state, double spread) {
    std::vector<double> xs = cosines(size_t(state.range(0)), spread), results(xs.size());
    for (auto _ : state) {
        portableAcosMany(xs.data(), results.data(), xs.size());
        benchmark::DoNotOptimize(results.data());
    }
    perArgument(state, xs.size());
}

}  // namespace

BENCHMARK_CAPTURE(AcosOneAtATime, spread, 1.0)->Arg(1 << 16);
BENCHMARK_CAPTURE(AcosOneAtATime, near_zero, 0.2)->Arg(1 << 16);
BENCHMARK_CAPTURE(AcosManyAtOnce, spread, 1.0)->Arg(256)->Arg(1 << 16);
BENCHMARK_CAPTURE(AcosManyAtOnce, near_zero, 0.2)->Arg(256)->Arg(1 << 16);
