// A modeller's round trip on the wavy 1000 x 1000 grid: load the file, run
// "QX_UpdateVNorms" through the stand-in Modeler, save the result, as LWO2
// against the same through OBJ. The files are made before the clock runs and
// the results go to /dev/null, so the figures are the formats' own work plus
// the update both share. peak_MiB is the process's high-water mark: run one
// format per process to compare the two,
//
//   bench_lwo_round_trip --benchmark_filter=Lwo
//   bench_lwo_round_trip --benchmark_filter=Obj
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_grid.h"
#include "bench_heap.h"
#include "modeler/formats/object_files.h"
#include "modeler/host/modeler.h"
#include "modeler/system/dynamic_library.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

std::string fileBytes(const modeler::Object& object, const std::string& extension) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("qx_bench_grid_" + std::to_string(getpid()) + extension)).string();
    std::string error;
    if (!modeler::saveObjectFile(path, object, {}, &error)) return "";
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[1 << 16];
        for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, got);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

void roundTrip(benchmark::State& state, const std::string& extension, bool update) {
    static benchheap::HeapSetting heap;
    std::string bytes = fileBytes(benchgrid::wavyGrid(uint32_t(state.range(0)), false), extension);
    if (bytes.empty()) {
        state.SkipWithError("cannot make the input file");
        return;
    }
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::string error;
        modeler::Object object;
        if (!modeler::loadObjectFromBytes("grid" + extension, bytes, extension, {}, &object, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        auto host = std::make_unique<modeler::Modeler>(std::move(object));
        if (update && (!host->loadPlugin(modeler::pluginBesideExecutable(), &error) || host->activate("QX_UpdateVNorms") != 0)) {
            state.SkipWithError(("the update did not run: " + error).c_str());
            break;
        }
        if (!modeler::writeObjectToStream(sink, extension, host->object(), {}, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::fclose(sink);
    state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["peak_MiB"] = benchheap::peakResidentMegabytes();
}

void LwoRoundTrip(benchmark::State& state) { roundTrip(state, ".lwo", true); }
void ObjRoundTrip(benchmark::State& state) { roundTrip(state, ".obj", true); }
// The formats' share alone: load and save without the update.
void LwoLoadSave(benchmark::State& state) { roundTrip(state, ".lwo", false); }
void ObjLoadSave(benchmark::State& state) { roundTrip(state, ".obj", false); }

}  // namespace

BENCHMARK(LwoRoundTrip)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ObjRoundTrip)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LwoLoadSave)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ObjLoadSave)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
