// "QX_UpdateVNorms" through the real path: a stand-in Modeler loads the built
// plug-in and activates the server on generated objects. Each run gets a fresh
// Modeler (made while the clock is stopped) so every update starts from an
// object without a normal map and the undo history does not pile up.
//
// Counters: corners of the object, per_corner (time per corner), peak_MB (the
// process's peak resident size when the benchmark ends) and run_peak_MB (that
// peak less what the process held before the first run began: the cached
// object, the stand-in with its copy and the loaded plug-in are part of the
// run) and faults_per_corner (fresh pages the timed part took, per corner).
// Peaks are process-wide high-water marks, so for the figures of one
// benchmark run it alone, e.g. --benchmark_filter='Update/grid/1000$';
// bench/scaling.sh runs each size in a process of its own, warm and cold (see
// bench_heap.h).
//
// Update/file runs on the object file QX_BENCH_OBJ names (see
// bench/compare_blender.sh).
//
// HostShare runs the stand-in's side of the same update without the plug-in,
// through an activation of the stand-in with the plug-in's calls: the point
// scan with a callback that does nothing, the polygon scan asking for each
// polygon's normal, surface (by name, in the current object) and tag, one
// normal-map write per corner, newest polygon first, and the closing of the
// edit. The difference to Update is the plug-in's own cost. HostShare/grid_again does the same on an object whose
// normal map already has a value at every corner.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>


#include "bench_heap.h"
#include "host/lw_globals.h"
#include "host/lw_types.h"
#include "modeler/formats/object_files.h"
#include "modeler/host/modeler.h"
#include "modeler/system/dynamic_library.h"

namespace {

using modeler::Object;

enum class Shape { Grid, TaggedGrid, Fan, File };

constexpr double kPi = 3.14159265358979323846;

void addFace(modeler::Layer& layer, std::initializer_list<uint32_t> points, const char* tag) {
    const modeler::TextTag tags[] = {{kTypeSmGr, tag ? tag : ""}};
    layer.polygons.add(kTypeFACE, std::span<const uint32_t>(points.begin(), points.size()), "Default",
                       std::span<const modeler::TextTag>(tags, tag ? 1 : 0));
}

Object baseObject() {
    Object object;
    object.name = "Bench";
    object.surfaces.push_back({"Default", 40 * kPi / 180, std::nullopt, {}});
    object.layers.emplace_back();
    object.layers.back().name = "Layer 1";
    return object;
}

// n by n quads over a gentle wave, so that neighbours differ a little and
// every corner blends. The tagged variant has donor rows (group 1 in
// donorGroups) between receiver rows, and columns that receive group 2
// from donors of their own.
Object wavyGrid(uint32_t n, bool tagged) {
    Object object = baseObject();
    modeler::Layer& layer = object.layers.back();
    layer.points.reserve(size_t(n + 1) * (n + 1));
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            layer.points.push_back({{double(i), double(j), 0.3 * std::sin(0.35 * i) * std::cos(0.27 * j)}, false});
    layer.polygons.reserve(size_t(n) * n, size_t(n) * n * 4);
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t k = j * (n + 1) + i;
            const char* tag = nullptr;
            if (tagged) tag = j % 8 == 0 ? "1:0" : (i % 16 == 0 ? "2:3" : (i % 16 == 8 ? "2:0" : "0:1"));
            addFace(layer, {k, k + 1, k + n + 2, k + n + 1}, tag);
        }
    return object;
}

// One point shared by n triangles, with a wavy rim.
Object fan(uint32_t n) {
    Object object = baseObject();
    modeler::Layer& layer = object.layers.back();
    layer.points.push_back({{0, 0, 0}, false});
    for (uint32_t k = 0; k < n; ++k) {
        double a = 2 * kPi * k / n;
        layer.points.push_back({{std::cos(a), std::sin(a), 0.2 * std::sin(7 * a)}, false});
    }
    for (uint32_t k = 0; k < n; ++k) addFace(layer, {0, 1 + k, 1 + (k + 1) % n}, nullptr);
    return object;
}

// The object file QX_BENCH_OBJ names, smoothing at 30 degrees as
// bench/compare_blender.sh has Blender smooth it; empty when it cannot be read.
Object objectFile() {
    Object object;
    const char* path = std::getenv("QX_BENCH_OBJ");
    modeler::ObjectFileOptions options;
    options.smoothingAngleDegrees = 30;
    std::string error;
    if (!path || !modeler::loadObjectFile(path, options, &object, &error)) return Object{};
    return object;
}

const Object& cachedObject(Shape shape, uint32_t n) {
    static std::map<std::pair<int, uint32_t>, Object> objects;
    auto key = std::make_pair(int(shape), n);
    auto it = objects.find(key);
    if (it == objects.end()) {
        Object made = shape == Shape::File ? objectFile() : shape == Shape::Fan ? fan(n) : wavyGrid(n, shape == Shape::TaggedGrid);
        it = objects.emplace(key, std::move(made)).first;
    }
    return it->second;
}

size_t cornerCount(const Object& object) {
    size_t corners = 0;
    for (const modeler::Layer& layer : object.layers)
        for (const modeler::Polygon& polygon : layer.polygons) corners += polygon.points.size();
    return corners;
}

void setCounters(benchmark::State& state, size_t corners, double residentBefore, double pageFaults) {
    state.counters["corners"] = double(corners);
    state.counters["faults_per_corner"] = pageFaults / double(corners) / double(std::max<uint64_t>(state.iterations(), 1));
    state.counters["per_corner"] =
        benchmark::Counter(double(corners), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    double peak = benchheap::peakResidentMegabytes();
    state.counters["peak_MB"] = peak;
    state.counters["run_peak_MB"] = peak - residentBefore;
    state.SetLabel(std::string("heap ") + benchheap::heapModeName());
}

void Update(benchmark::State& state, Shape shape) {
    const Object& object = cachedObject(shape, shape == Shape::File ? 0 : uint32_t(state.range(0)));
    size_t corners = cornerCount(object);
    if (corners == 0) {
        state.SkipWithError("no object: QX_BENCH_OBJ names no object file that can be read");
        return;
    }
    double residentBefore = benchheap::residentMegabytes();
    double pageFaults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<modeler::Modeler>(object);
        std::string error;
        if (!host->loadPlugin(modeler::pluginBesideExecutable(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        double faultsBefore = benchheap::minorFaults();
        int32_t result = host->activate("QX_UpdateVNorms");
        pageFaults += benchheap::minorFaults() - faultsBefore;
        state.PauseTiming();
        const modeler::VertexMap* map = host->object().findVertexMap(kTypeNORM, "QX_VNormals");
        if (result != 0 || !map || map->cornerValues.size() != corners || !host->messages().empty()) {
            state.SkipWithError("the update did not write every corner");
            break;
        }
        host.reset();
        benchheap::betweenRuns();
        state.ResumeTiming();
    }
    setCounters(state, corners, residentBefore, pageFaults);
}

// The stand-in's side of one update, without the plug-in: the calls the
// plug-in makes, in its order. What the stand-in plug-in remembers goes into
// arrays touched before the clock starts, so that their fresh pages are not
// counted as the host's.
struct HostShareRun {
    std::vector<PolygonId> polygons;
    std::vector<PointId> points;  // each polygon's points, one after the other
    std::vector<int32_t> counts;
    size_t polygonCount = 0, pointCount = 0;
    MeshEditOp* edit = nullptr;
    const LWStateQueryFuncs* query = nullptr;
    const LWSurfaceFuncs* surfaces = nullptr;
    double writeSeconds = 0, keepSeconds = 0;  // the value calls, and done keeping them
};
HostShareRun* hostShareRun = nullptr;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int32_t ignorePoint(void*, const PointInfo*) { return 0; }

// Per polygon: its normal, its surface by name in the current object, and
// its smoothing-group tag; the points come with the record.
int32_t readPolygon(void*, const PolygonInfo* info) {
    HostShareRun& run = *hostShareRun;
    MeshEditOp* edit = run.edit;
    double normal[3];
    edit->polyNormal(edit->state, info->polygonId, normal);
    SurfaceId* surface = run.surfaces->byName(info->surface, run.query->object());
    benchmark::DoNotOptimize(surface[0]);
    benchmark::DoNotOptimize(edit->polyTag(edit->state, info->polygonId, kTypeSmGr));
    for (int32_t i = 0; i < info->pointCount; ++i) run.points[run.pointCount++] = info->points[i];
    run.polygons[run.polygonCount] = info->polygonId;
    run.counts[run.polygonCount++] = info->pointCount;
    return 0;
}

// The whole activation as the host runs it for the plug-in: globals, the
// edit, the scans, one normal-map write per corner, the edit kept.
int32_t hostShareActivation(int32_t, GlobalFunc global, LWModCommand* command) {
    HostShareRun& run = *hostShareRun;
    run.query = static_cast<const LWStateQueryFuncs*>(global(QX_GLOBAL_STATE_QUERY, 0));
    run.surfaces = static_cast<const LWSurfaceFuncs*>(global(QX_GLOBAL_SURFACE_FUNCS, 0));
    MeshEditOp* edit = run.edit = command->editBegin(0, 0, kEditSelectionPolygons);
    if (!run.query || !run.surfaces || !edit) return 1;
    benchmark::DoNotOptimize(edit->polyCount(edit->state, kLayersForeground, kCountAll));
    benchmark::DoNotOptimize(edit->pointCount(edit->state, kLayersForeground, kCountAll));
    edit->pointScan(edit->state, ignorePoint, nullptr, kLayersForeground);
    edit->polyScan(edit->state, readPolygon, nullptr, kLayersForeground);
    const float value[4] = {0, 0, 1, 0};
    auto writing = std::chrono::steady_clock::now();
    size_t next = run.pointCount;
    // Newest polygon first, as the plug-in's writer goes.
    for (size_t p = run.polygonCount; p-- > 0;) {
        next -= size_t(run.counts[p]);
        for (int32_t i = 0; i < run.counts[p]; ++i)
            edit->pntVPMap(edit->state, run.points[next + size_t(i)], run.polygons[p], kTypeNORM, "QX_VNormals", 3,
                           value);
    }
    run.writeSeconds += secondsSince(writing);
    auto keeping = std::chrono::steady_clock::now();
    edit->done(edit->state, kEditKeep, 0);
    run.keepSeconds += secondsSince(keeping);
    return 0;
}

// The object with "QX_VNormals" already holding a value at every corner: an
// update run again replaces values instead of making the map.
const Object& cachedObjectWithNormals(Shape shape, uint32_t n) {
    static std::map<std::pair<int, uint32_t>, Object> objects;
    auto key = std::make_pair(int(shape), n);
    auto it = objects.find(key);
    if (it == objects.end()) {
        Object made = cachedObject(shape, n);
        modeler::VertexMap map{kTypeNORM, "QX_VNormals", 3, {}, {}};
        for (const modeler::Layer& layer : made.layers) {
            uint32_t l = uint32_t(&layer - made.layers.data());
            for (uint32_t q = 0; q < layer.polygons.size(); ++q)
                for (uint32_t p : layer.polygons[q].points) map.cornerValues[{l, p, q}] = {0, 1, 0};
        }
        made.vertexMaps.push_back(std::move(map));
        it = objects.emplace(key, std::move(made)).first;
    }
    return it->second;
}

void HostShare(benchmark::State& state, Shape shape, bool again) {
    const Object& source = again ? cachedObjectWithNormals(shape, uint32_t(state.range(0)))
                                 : cachedObject(shape, uint32_t(state.range(0)));
    size_t corners = cornerCount(source);
    double residentBefore = benchheap::residentMegabytes();
    double pageFaults = 0, writeSeconds = 0, keepSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<modeler::Modeler>(source);
        HostShareRun run;
        run.polygons.assign(source.polygonCount(), nullptr);
        run.points.assign(corners, nullptr);
        run.counts.assign(source.polygonCount(), 0);
        hostShareRun = &run;
        state.ResumeTiming();
        double faultsBefore = benchheap::minorFaults();
        int32_t result = host->activateWith(hostShareActivation, "HostShare");
        pageFaults += benchheap::minorFaults() - faultsBefore;
        state.PauseTiming();
        const modeler::VertexMap* map = host->object().findVertexMap(kTypeNORM, "QX_VNormals");
        if (result != 0 || !map || map->cornerValues.size() != corners || !host->hostFaults().empty()) {
            state.SkipWithError("the host's share did not write every corner");
            break;
        }
        writeSeconds += run.writeSeconds;
        keepSeconds += run.keepSeconds;
        host.reset();
        hostShareRun = nullptr;
        benchheap::betweenRuns();
        state.ResumeTiming();
    }
    setCounters(state, corners, residentBefore, pageFaults);
    double perCorner = 1e9 / double(corners) / double(std::max<uint64_t>(state.iterations(), 1));
    state.counters["write_ns_per_corner"] = writeSeconds * perCorner;
    state.counters["keep_ns_per_corner"] = keepSeconds * perCorner;
}

}  // namespace

BENCHMARK_CAPTURE(Update, grid, Shape::Grid)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Update, tagged, Shape::TaggedGrid)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Update, fan, Shape::Fan)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Update, file, Shape::File)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostShare, grid, Shape::Grid, false)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostShare, tagged, Shape::TaggedGrid, false)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostShare, fan, Shape::Fan, false)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(HostShare, grid_again, Shape::Grid, true)->Arg(1000)->Unit(benchmark::kMillisecond);
