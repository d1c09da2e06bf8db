// Reading and writing OBJ, the command line's own share of a run, on the
// wavy quad grid with texture coordinates and normals a modeller exports.
// ObjLoad's object_MiB is what the first object read adds to the process's
// resident size (its polygons, points and the corner maps of its vt and vn):
// run it alone, e.g. --benchmark_filter='ObjLoad/1000$', since later objects
// reuse the pages earlier ones gave back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench_heap.h"
#include "modeler/formats/json/json_io.h"
#include "modeler/formats/obj/obj_io.h"

namespace {

std::string gridObj(int n) {
    std::string text;
    char line[128];
    auto add = [&](int length) { text.append(line, size_t(length)); };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            add(std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", double(i) / n, double(j) / n,
                              0.05 * std::sin(i * 0.3) * std::cos(j * 0.2)));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) add(std::snprintf(line, sizeof line, "vt %.6f %.6f\n", double(i) / n, double(j) / n));
    for (int k = 0; k < (n + 1) * (n + 1); ++k) text += "vn 0.000000 0.000000 1.000000\n";
    text += "usemtl grid\ns 1\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i + 1, b = a + 1, c = b + n + 1, d = a + n + 1;
            add(std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c,
                              c, d, d, d));
        }
    return text;
}

void ObjLoad(benchmark::State& state) {
    std::string text = gridObj(int(state.range(0)));
    std::string error;
    double objectMegabytes = -1;
    for (auto _ : state) {
        double before = benchheap::residentMegabytes();
        auto object = modeler::parseObj(text, "grid.obj", {}, &error);
        if (!object) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(object);
        if (objectMegabytes < 0) objectMegabytes = benchheap::residentMegabytes() - before;
    }
    state.counters["object_MiB"] = objectMegabytes;
    state.counters["MB_per_s"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void ObjSave(benchmark::State& state) {
    std::string text = gridObj(int(state.range(0)));
    std::string error;
    auto object = modeler::parseObj(text, "grid.obj", {}, &error);
    if (!object) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        modeler::OutputSink out{sink, 0};
        benchmark::DoNotOptimize(modeler::writeObj(&out, *object, {}, &error));
    }
    std::fclose(sink);
}

// The same grid read from the JSON the command line writes: its corner
// values are records in one long array.
void JsonLoad(benchmark::State& state) {
    std::string error, text;
    auto object = modeler::parseObj(gridObj(int(state.range(0))), "grid.obj", {}, &error);
    if (!object || !modeler::objectToJson(*object, &text, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        auto loaded = modeler::parseObjectJson(text, &error);
        if (!loaded) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(JsonLoad)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjLoad)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
