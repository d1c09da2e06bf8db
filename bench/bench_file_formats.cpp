// Reading and writing the object files of a run at full size: OBJ, JSON and
// LWO2 of the wavy 1000 x 1000 grid (bench/wavy_grid.py's layout: v, vt, vn
// and f v/vt/vn), loaded from a file as the command line loads it and saved
// to /dev/null, each with one thread and with eight (the `threads` argument).
// `TinyObjLoad` reads the same OBJ file with Debian's tinyobjloader, the
// common single-threaded reader, as the peer the OBJ reader is measured
// against.
//
// QX_BENCH_OBJ names the OBJ file to use (compare_blender.sh's grid.obj);
// without it the grid is written to a temporary file first. The JSON and LWO
// files are saved from the OBJ object before the clock runs, unless
// QX_BENCH_JSON and QX_BENCH_LWO name them (then the process reads nothing
// before the benchmark, which the memory figures below want). Times and rates
// are the wall clock's (the work is on several threads); MB_per_s counts the
// file's bytes (the written ones for a save); object_MiB is what the
// resident size loses when the first object read is dropped (the heap's free
// pages handed back each time: the object's own tables), load_peak_MiB how far
// above the size before it a load went at its highest, over every run
// (Linux; 0 elsewhere). Run one benchmark per process for them, e.g.
// --benchmark_filter='Load/obj/threads:8$'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "bench_heap.h"
#include "modeler/formats/object_files.h"

#ifdef QX_BENCH_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

constexpr int kSide = 1000;

std::string scratchPath(const std::string& extension) {
    return (std::filesystem::temp_directory_path() /
            ("qx_bench_files_" + std::to_string(getpid()) + extension)).string();
}

// The grid as wavy_grid.py writes it.
bool writeGridObj(const std::string& path, int n) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    auto height = [](int i, int j) { return 0.3 * std::sin(0.35 * i) * std::cos(0.27 * j); };
    std::fprintf(file, "# wavy grid %d x %d\n", n, n);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) std::fprintf(file, "v %d %d %.6f\n", i, j, height(i, j));
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) std::fprintf(file, "vt %.6f %.6f\n", double(i) / n, double(j) / n);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            double dx = 0.3 * 0.35 * std::cos(0.35 * i) * std::cos(0.27 * j);
            double dy = -0.3 * 0.27 * std::sin(0.35 * i) * std::sin(0.27 * j);
            double length = std::sqrt(dx * dx + dy * dy + 1.0);
            std::fprintf(file, "vn %.6f %.6f %.6f\n", -dx / length, -dy / length, 1.0 / length);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
        }
    return std::fclose(file) == 0;
}

// The files, made once per process and removed when it ends; the ones the
// environment names are used as they are and kept.
struct GridFiles {
    std::map<std::string, std::string> paths;  // by extension
    std::set<std::string> given;               // extensions the environment named
    std::string problem;

    GridFiles() {
        for (auto [extension, variable] : {std::pair{".obj", "QX_BENCH_OBJ"}, std::pair{".json", "QX_BENCH_JSON"},
                                           std::pair{".lwo", "QX_BENCH_LWO"}})
            if (const char* path = std::getenv(variable); path && *path) {
                paths[extension] = path;
                given.insert(extension);
            }
        if (!paths.count(".obj")) {
            paths[".obj"] = scratchPath(".obj");
            if (!writeGridObj(paths[".obj"], kSide)) {
                problem = "cannot write " + paths[".obj"];
                return;
            }
        }
        // With every file given nothing is loaded here, so that a load's
        // peak and its object are measured in a process that did nothing else.
        if (paths.count(".json") && paths.count(".lwo")) return;
        modeler::Object object;
        if (!modeler::loadObjectFile(paths[".obj"], {}, &object, &problem)) return;
        for (const char* extension : {".json", ".lwo"}) {
            if (paths.count(extension)) continue;
            std::string path = scratchPath(extension);
            if (!modeler::saveObjectFile(path, object, {}, &problem)) return;
            paths[extension] = path;
        }
    }
    ~GridFiles() {
        for (auto& [extension, path] : paths)
            if (!given.count(extension)) std::remove(path.c_str());
    }
};

const GridFiles& gridFiles() {
    static GridFiles files;
    return files;
}

double fileMegabytes(const std::string& path) {
    std::error_code failed;
    return double(std::filesystem::file_size(path, failed)) / 1e6;
}

modeler::ObjectFileOptions withThreads(int64_t threads) {
    modeler::ObjectFileOptions options;
    options.threads = unsigned(threads);
    return options;
}

void Load(benchmark::State& state, const char* extension) {
    const GridFiles& files = gridFiles();
    if (!files.problem.empty()) return state.SkipWithError(files.problem.c_str());
    const std::string& path = files.paths.at(extension);
    const modeler::ObjectFileOptions options = withThreads(state.range(0));
    double objectMegabytes = -1, loadPeakMegabytes = 0;
    bool peakKnown = true;
    for (auto _ : state) {
        state.PauseTiming();
        benchheap::trimHeap();
        peakKnown = peakKnown && benchheap::restartPeak();
        double before = benchheap::residentMegabytes();
        state.ResumeTiming();
        modeler::Object object;
        std::string error;
        if (!modeler::loadObjectFile(path, options, &object, &error)) return state.SkipWithError(error.c_str());
        state.PauseTiming();
        if (peakKnown)
            loadPeakMegabytes = std::max(loadPeakMegabytes, benchheap::peakSinceRestartMegabytes() - before);
        if (objectMegabytes < 0) {
            // The object's own memory is what goes when it goes: a load may
            // also reuse pages the heap held before it, which its rise alone
            // would not count.
            benchheap::trimHeap();
            double withObject = benchheap::residentMegabytes();
            benchmark::DoNotOptimize(object);
            object = modeler::Object{};
            benchheap::trimHeap();
            objectMegabytes = withObject - benchheap::residentMegabytes();
        }
        benchmark::DoNotOptimize(object);
        state.ResumeTiming();
    }
    state.counters["object_MiB"] = objectMegabytes;
    state.counters["load_peak_MiB"] = peakKnown ? loadPeakMegabytes : 0;
    state.counters["peak_MiB"] = benchheap::peakResidentMegabytes();
    state.counters["MB_per_s"] = benchmark::Counter(fileMegabytes(path), benchmark::Counter::kIsIterationInvariantRate);
}

void Save(benchmark::State& state, const char* extension) {
    const GridFiles& files = gridFiles();
    if (!files.problem.empty()) return state.SkipWithError(files.problem.c_str());
    const modeler::ObjectFileOptions options = withThreads(state.range(0));
    modeler::Object object;
    std::string error;
    if (!modeler::loadObjectFile(files.paths.at(extension), {}, &object, &error))
        return state.SkipWithError(error.c_str());
    std::FILE* sink = std::fopen("/dev/null", "wb");
    long written = 0;
    for (auto _ : state) {
        std::rewind(sink);
        if (!modeler::writeObjectToStream(sink, extension, object, options, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // The size of one save, written again to a file outside the clock.
    std::string path = scratchPath(std::string(".saved") + extension);
    if (modeler::saveObjectFile(path, object, {}, &error)) written = long(fileMegabytes(path) * 1e6);
    std::remove(path.c_str());
    std::fclose(sink);
    state.counters["peak_MiB"] = benchheap::peakResidentMegabytes();
    state.counters["MB_per_s"] = benchmark::Counter(double(written) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef QX_BENCH_TINYOBJLOADER
// tinyobjloader's plain LoadObj: positions, texture coordinates, normals and
// the faces as it keeps them (no triangulation, as the stand-in keeps them).
void TinyObjLoad(benchmark::State& state) {
    const GridFiles& files = gridFiles();
    if (!files.problem.empty()) return state.SkipWithError(files.problem.c_str());
    const std::string& path = files.paths.at(".obj");
    double objectMegabytes = -1;
    for (auto _ : state) {
        double before = benchheap::residentMegabytes();
        tinyobj::attrib_t attributes;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warning, error;
        if (!tinyobj::LoadObj(&attributes, &shapes, &materials, &warning, &error, path.c_str(), nullptr, false))
            return state.SkipWithError(error.c_str());
        if (objectMegabytes < 0) objectMegabytes = benchheap::residentMegabytes() - before;
        benchmark::DoNotOptimize(shapes);
    }
    state.counters["object_MiB"] = objectMegabytes;
    state.counters["peak_MiB"] = benchheap::peakResidentMegabytes();
    state.counters["MB_per_s"] = benchmark::Counter(fileMegabytes(path), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(TinyObjLoad)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_CAPTURE(Load, obj, ".obj")->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, obj, ".obj")->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, json, ".json")->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, json, ".json")->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, lwo, ".lwo")->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Save, lwo, ".lwo")->ArgName("threads")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
