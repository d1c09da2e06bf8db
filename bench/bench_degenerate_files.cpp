// Files whose sizes an unusual file or an attacker chooses, read, updated
// and saved (to /dev/null) through the stand-in: 40,000 of each thing looked
// up by name (surfaces, materials, tag texts, maps, layers), each in well
// under a second, and the degenerate files of the memory test at 16 MB,
// whose peak the test holds to the README's bound. peak_MiB is the
// process's high-water mark: run one case alone to read it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_heap.h"
#include "modeler/system/dynamic_library.h"
#include "modeler/host/modeler.h"
#include "modeler/formats/object_files.h"
#include "support/degenerate_files.h"

namespace {

void runFile(benchmark::State& state, const qxtest::DegenerateFile& file) {
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::string error;
        modeler::Object object;
        // A file refused for what it holds (the deep JSON) is timed as refused.
        if (!modeler::loadObjectFromBytes("file" + file.extension, file.bytes, file.extension, {}, &object, &error)) {
            state.SetLabel(file.what + " (refused)");
            continue;
        }
        auto host = std::make_unique<modeler::Modeler>(std::move(object));
        if (!host->loadPlugin(modeler::pluginBesideExecutable(), &error) || host->activate("QX_UpdateVNorms") != 0) {
            state.SkipWithError(("the update did not run: " + error).c_str());
            break;
        }
        if (!modeler::writeObjectToStream(sink, file.extension, host->object(), {}, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (sink) std::fclose(sink);
    state.counters["file_MiB"] = double(file.bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = benchheap::peakResidentMegabytes();
}

constexpr size_t kNamed = 40000;

void ManySurfaces(benchmark::State& state) { runFile(state, qxtest::manySurfacesLwo(kNamed)); }
void ManyMaterials(benchmark::State& state) { runFile(state, qxtest::manyMaterialsObj(kNamed)); }
void ManyTags(benchmark::State& state) { runFile(state, qxtest::manyTagsLwo(kNamed)); }
void ManyMaps(benchmark::State& state) { runFile(state, qxtest::manyMapsLwo(kNamed)); }
void ManyLayers(benchmark::State& state) { runFile(state, qxtest::manyLayersLwo(kNamed)); }

void Degenerate(benchmark::State& state) {
    static const std::vector<qxtest::DegenerateFile> files = qxtest::degenerateFiles(16);
    const qxtest::DegenerateFile& file = files[size_t(state.range(0))];
    state.SetLabel(file.what);
    runFile(state, file);
}

}  // namespace

BENCHMARK(ManySurfaces)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ManyMaterials)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ManyTags)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ManyMaps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ManyLayers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Degenerate)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);
