// The plug-in's own share of an update: updateVertexNormals against a bare
// host whose every operation is a little arithmetic on flat arrays (handles
// decode by arithmetic, values land in a flat array). What remains is the
// cost of gathering, computing and writing, without the stand-in Modeler's
// transaction and hash maps.
//
// BareHostCalls/grid and /file make the calls the update makes of that
// host, on the calling thread, and nothing else: both scans, a normal, a
// tag and a surface per polygon, a normal-map write per corner. No update
// can run on the host's thread in less; the difference to PluginShare is
// the plug-in's own work, and what of it the workers do not take over shows
// as the rest of the serial share. HostThreadWork/file is all the work that
// must stay on the host's thread: the update's own callbacks under the two
// scans, and its writing loop. Its share of the one-thread time is the least
// serial share the update can have.
//
// PluginShare/file* run on the object file QX_BENCH_OBJ names (its first
// layer, smoothing at 30 degrees, as bench/compare_blender.sh has Blender
// smooth the same file), on all cores, one thread and eight threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_heap.h"
#include "host/host_services.h"
#include "modeler/formats/object_files.h"
#include "normals/update_gather.h"
#include "normals/update_pipeline.h"
#include "normals/worker_threads.h"
#include "plugin/commands.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uintptr_t kPointBase = 0x7F1000000040ull;
constexpr uintptr_t kPolygonBase = 0x7F5000000080ull;
constexpr uintptr_t kSurface = 0x7F9000000100ull;

struct BareHost {
    std::vector<double> positions;   // three per point
    std::vector<uint32_t> cornerPoints;  // the polygons' points, one after the other
    std::vector<uint32_t> firstCorner;   // per polygon, plus the total at the end
    std::vector<const char*> tags;
    std::vector<float> values;  // three per corner
    double smoothingAngle = 40 * kPi / 180;
    size_t writes = 0;
    std::vector<PointId> scratchIds;
    PointInfo pointInfo{};
    SurfaceId surfaceList[2] = {reinterpret_cast<SurfaceId>(kSurface), nullptr};
};
BareHost* bare = nullptr;

uint32_t pointIndex(PointId id) { return uint32_t((reinterpret_cast<uintptr_t>(id) - kPointBase) / 64); }
uint32_t polygonIndex(PolygonId id) { return uint32_t((reinterpret_cast<uintptr_t>(id) - kPolygonBase) / 64); }
PointId pointId(uint32_t i) { return reinterpret_cast<PointId>(kPointBase + uintptr_t(i) * 64); }
PolygonId polygonId(uint32_t i) { return reinterpret_cast<PolygonId>(kPolygonBase + uintptr_t(i) * 64); }

void done(void*, int32_t, int32_t) { hostServices.meshEdit = nullptr; }
int32_t pointCount(void*, int32_t, int32_t) { return int32_t(bare->positions.size() / 3); }
int32_t polyCount(void*, int32_t, int32_t) { return int32_t(bare->firstCorner.size() - 1); }
int32_t pointScan(void*, PointScanFunc func, void* data, int32_t) {
    PointInfo info{};
    for (uint32_t i = 0; i < bare->positions.size() / 3; ++i) {
        info.pointId = pointId(i);
        for (int k = 0; k < 3; ++k) info.position[k] = bare->positions[size_t(i) * 3 + k];
        if (int32_t r = func(data, &info)) return r;
    }
    return 0;
}
int32_t polyScan(void*, PolygonScanFunc func, void* data, int32_t) {
    PolygonInfo info{};
    info.surface = "Default";
    info.type = kTypeFACE;
    for (uint32_t p = 0; p + 1 < bare->firstCorner.size(); ++p) {
        uint32_t first = bare->firstCorner[p], count = bare->firstCorner[p + 1] - first;
        bare->scratchIds.resize(count);
        for (uint32_t k = 0; k < count; ++k) bare->scratchIds[k] = pointId(bare->cornerPoints[first + k]);
        info.polygonId = polygonId(p);
        info.pointCount = int32_t(count);
        info.points = bare->scratchIds.data();
        if (int32_t r = func(data, &info)) return r;
    }
    return 0;
}
const PointInfo* pointInfo(void*, PointId id) {
    const double* p = &bare->positions[size_t(pointIndex(id)) * 3];
    bare->pointInfo.pointId = id;
    for (int k = 0; k < 3; ++k) bare->pointInfo.position[k] = p[k];
    return &bare->pointInfo;
}
int32_t polyNormal(void*, PolygonId id, double out[3]) {
    uint32_t p = polygonIndex(id), first = bare->firstCorner[p], count = bare->firstCorner[p + 1] - first;
    double n[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const double* a = &bare->positions[size_t(bare->cornerPoints[first + i]) * 3];
        const double* b = &bare->positions[size_t(bare->cornerPoints[first + (i + 1) % count]) * 3];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(l >= 1e-12)) return 0;
    for (int k = 0; k < 3; ++k) out[k] = n[k] / l;
    return 1;
}
const char* polyTag(void*, PolygonId id, uint32_t) { return bare->tags.empty() ? nullptr : bare->tags[polygonIndex(id)]; }
int32_t pntVPMap(void*, PointId point, PolygonId polygon, uint32_t, const char*, int32_t, const float* value) {
    uint32_t p = polygonIndex(polygon), first = bare->firstCorner[p], count = bare->firstCorner[p + 1] - first;
    uint32_t target = pointIndex(point);
    for (uint32_t k = 0; k < count; ++k) {
        if (bare->cornerPoints[first + k] != target) continue;
        float* out = &bare->values[size_t(first + k) * 3];
        out[0] = value[0];
        out[1] = value[1];
        out[2] = value[2];
        ++bare->writes;
        break;
    }
    return 0;
}
SurfaceId* byName(const char*, const char*) { return bare->surfaceList; }
const double* getFlt(SurfaceId, const char*) { return &bare->smoothingAngle; }
const char* normalMap(SurfaceId) { return "QX_VNormals"; }
const char* objectName() { return "Bench"; }

void makeGrid(BareHost& host, uint32_t n, bool tagged) {
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            host.positions.insert(host.positions.end(), {double(i), double(j), 0.3 * std::sin(0.35 * i) * std::cos(0.27 * j)});
    host.firstCorner.push_back(0);
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t k = j * (n + 1) + i;
            host.cornerPoints.insert(host.cornerPoints.end(), {k, k + 1, k + n + 2, k + n + 1});
            host.firstCorner.push_back(uint32_t(host.cornerPoints.size()));
            if (tagged) host.tags.push_back(j % 8 == 0 ? "1:0" : (i % 16 == 0 ? "2:3" : (i % 16 == 8 ? "2:0" : "0:1")));
        }
    host.values.assign(host.cornerPoints.size() * 3, 0.0f);
}

void makeFan(BareHost& host, uint32_t n) {
    host.positions.insert(host.positions.end(), {0.0, 0.0, 0.0});
    for (uint32_t k = 0; k < n; ++k) {
        double a = 2 * kPi * k / n;
        host.positions.insert(host.positions.end(), {std::cos(a), std::sin(a), 0.2 * std::sin(7 * a)});
    }
    host.firstCorner.push_back(0);
    for (uint32_t k = 0; k < n; ++k) {
        host.cornerPoints.insert(host.cornerPoints.end(), {0, 1 + k, 1 + (k + 1) % n});
        host.firstCorner.push_back(uint32_t(host.cornerPoints.size()));
    }
    host.values.assign(host.cornerPoints.size() * 3, 0.0f);
}

// The first layer of QX_BENCH_OBJ, or false with the reason.
bool loadFile(BareHost& host, std::string* error) {
    const char* path = std::getenv("QX_BENCH_OBJ");
    if (!path) {
        *error = "QX_BENCH_OBJ names no object file";
        return false;
    }
    modeler::ObjectFileOptions options;
    options.smoothingAngleDegrees = 30;
    modeler::Object object;
    if (!modeler::loadObjectFile(path, options, &object, error)) return false;
    if (object.layers.empty() || object.surfaces.empty()) {
        *error = "the object has no layer or no surface";
        return false;
    }
    const modeler::Layer& layer = object.layers.front();
    for (const modeler::Point& point : layer.points)
        host.positions.insert(host.positions.end(), {point.position.x, point.position.y, point.position.z});
    host.firstCorner.push_back(0);
    for (const modeler::Polygon& polygon : layer.polygons) {
        host.cornerPoints.insert(host.cornerPoints.end(), polygon.points.begin(), polygon.points.end());
        host.firstCorner.push_back(uint32_t(host.cornerPoints.size()));
    }
    host.smoothingAngle = object.surfaces.front().smoothingAngle;
    host.values.assign(host.cornerPoints.size() * 3, 0.0f);
    return true;
}

MeshEditOp bareEdit() {
    MeshEditOp edit{};
    edit.done = done;
    edit.pointCount = pointCount;
    edit.polyCount = polyCount;
    edit.pointScan = pointScan;
    edit.polyScan = polyScan;
    edit.pointInfo = pointInfo;
    edit.polyNormal = polyNormal;
    edit.polyTag = polyTag;
    edit.pntVPMap = pntVPMap;
    return edit;
}

LWSurfaceFuncs bareSurfaces() {
    LWSurfaceFuncs surfaces{};
    surfaces.byName = byName;
    surfaces.getFlt = getFlt;
    surfaces.normalMap = normalMap;
    return surfaces;
}

enum class Shape { Grid, GridOneThread, TaggedGrid, Fan, File, FileOneThread, FileEightThreads };

void PluginShare(benchmark::State& state, Shape shape) {
    BareHost host;
    bare = &host;
    bool file = shape == Shape::File || shape == Shape::FileOneThread || shape == Shape::FileEightThreads;
    uint32_t n = file ? 0 : uint32_t(state.range(0));
    std::string error;
    if (file && !loadFile(host, &error)) {
        state.SkipWithError(error.c_str());
        bare = nullptr;
        return;
    }
    if (shape == Shape::Fan) makeFan(host, n);
    else if (!file) makeGrid(host, n, shape == Shape::TaggedGrid);
    // The same work on the calling thread alone, for a comparison with
    // programs measured on one thread, and on eight.
    setWorkerThreadCount(shape == Shape::GridOneThread || shape == Shape::FileOneThread ? 1
                         : shape == Shape::FileEightThreads                            ? 8
                                                                                       : 0);

    MeshEditOp edit = bareEdit();
    LWSurfaceFuncs surfaces = bareSurfaces();
    LWStateQueryFuncs query{};
    query.object = objectName;

    auto runOnce = [&] {
        hostServices = HostServices{};
        hostServices.surfaceFuncs = &surfaces;
        hostServices.stateQuery = &query;
        hostServices.meshEdit = &edit;
        host.writes = 0;
        updateVertexNormals(updateHostOfCommand(), QX_NORMAL_MAP_NAME);
        return host.writes == host.cornerPoints.size();
    };
    // A first run outside the clock, so that with QX_BENCH_KEEP_HEAP even a
    // single timed run of a large size finds its memory touched.
    double before = benchheap::residentMegabytes();
    if (!runOnce()) state.SkipWithError("the update did not write every corner");
    benchheap::betweenRuns();
    bool cold = benchheap::heapMode() == benchheap::Heap::Cold;
    double faultsBefore = benchheap::minorFaults();
    for (auto _ : state) {
        if (!runOnce()) {
            state.SkipWithError("the update did not write every corner");
            break;
        }
        if (cold) {
            state.PauseTiming();
            benchheap::betweenRuns();
            state.ResumeTiming();
        }
    }
    double faults = benchheap::minorFaults() - faultsBefore;
    hostServices = HostServices{};
    setWorkerThreadCount(0);
    bare = nullptr;
    double corners = double(host.cornerPoints.size());
    state.counters["corners"] = corners;
    state.counters["faults_per_corner"] = faults / corners / double(state.iterations() ? state.iterations() : 1);
    state.counters["per_corner"] =
        benchmark::Counter(corners, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The update's own high-water mark above what the bare host holds, taken
    // from the first time the benchmark runs (later runs start on memory the
    // first one left); exact when the benchmark runs alone in its process.
    static std::map<std::pair<int, uint32_t>, double> firstPeak;
    auto peak = firstPeak.emplace(std::make_pair(int(shape), n), benchheap::peakResidentMegabytes() - before).first;
    state.counters["update_peak_MB"] = peak->second;
    state.SetLabel(std::string("heap ") + benchheap::heapModeName());
}

int32_t ignorePoint(void*, const PointInfo*) { return 0; }

// What the update asks of the host for one polygon, with its point IDs
// copied as the gathering keeps them.
int32_t askForPolygon(void* data, const PolygonInfo* info) {
    std::vector<PointId>& ids = *static_cast<std::vector<PointId>*>(data);
    double normal[3];
    polyNormal(nullptr, info->polygonId, normal);
    benchmark::DoNotOptimize(polyTag(nullptr, info->polygonId, kTypeSmGr));
    benchmark::DoNotOptimize(byName(info->surface, objectName()));
    ids.insert(ids.end(), info->points, info->points + info->pointCount);
    return 0;
}

void BareHostCalls(benchmark::State& state, bool file) {
    BareHost host;
    bare = &host;
    std::string error;
    if (file && !loadFile(host, &error)) {
        state.SkipWithError(error.c_str());
        bare = nullptr;
        return;
    }
    if (!file) makeGrid(host, uint32_t(state.range(0)), false);
    std::vector<PointId> ids;
    ids.reserve(host.cornerPoints.size());
    const float value[4] = {0, 0, 1, 0};
    for (auto _ : state) {
        ids.clear();
        host.writes = 0;
        pointScan(nullptr, ignorePoint, nullptr, 0);
        polyScan(nullptr, askForPolygon, &ids, 0);
        for (uint32_t p = uint32_t(host.firstCorner.size() - 1); p-- > 0;)
            for (uint32_t c = host.firstCorner[p]; c < host.firstCorner[p + 1]; ++c)
                pntVPMap(nullptr, ids[c], polygonId(p), kTypeNORM, QX_NORMAL_MAP_NAME, 3, value);
        if (host.writes != host.cornerPoints.size()) state.SkipWithError("not every corner was written");
    }
    bare = nullptr;
    state.counters["corners"] = double(host.cornerPoints.size());
}

// What of the update only the host's thread can do, on one thread: the
// host's two scans with the update's own callbacks (without handing blocks
// to the workers), then the writer's calls, each corner's point ID and value
// read from prepared rows as the writer reads them. Its share of
// PluginShare/file_one_thread is the least serial share any split of the
// rest among workers can reach.
void HostThreadWork(benchmark::State& state) {
    BareHost host;
    bare = &host;
    std::string error;
    if (!loadFile(host, &error)) {
        state.SkipWithError(error.c_str());
        bare = nullptr;
        return;
    }
    setWorkerThreadCount(1);
    MeshEditOp edit = bareEdit();
    LWSurfaceFuncs surfaces = bareSurfaces();
    uint32_t points = uint32_t(host.positions.size() / 3), polygons = uint32_t(host.firstCorner.size() - 1);
    uint32_t corners = uint32_t(host.cornerPoints.size());
    // The writer's rows, a point ID and four floats a corner.
    std::vector<PointId> ids(corners);
    std::vector<float> values(size_t(corners) * 4, 0.0f);
    for (uint32_t c = 0; c < corners; ++c) {
        ids[c] = pointId(host.cornerPoints[c]);
        values[size_t(c) * 4 + 2] = 1.0f;
    }
    struct Tables {
        GatheredMesh mesh;
        ScannedGeometry geometry;
        GatherContext context;
    };
    std::unique_ptr<Tables> tables;
    double scans = 0, writes = 0;
    for (auto _ : state) {
        // The tables as the update takes them, their pages touched, and
        // later let go, out of the clock: that much the workers can do.
        state.PauseTiming();
        tables = std::make_unique<Tables>();
        GatheredMesh& mesh = tables->mesh;
        GatherContext& g = tables->context;
        g.edit = &edit;
        g.surfaces = SurfaceServices{&surfaces, objectName()};
        bool made = startGathering(&g, &mesh, &tables->geometry, points) && mesh.polygons.reserve(polygons) &&
                    g.cornerIds.reserve(corners);
        if (!made) {
            state.SkipWithError("no memory for the tables");
            break;
        }
        touchPagesInParallel(mesh.polygons.items, size_t(polygons) * sizeof(UpdatePolygon));
        touchPagesInParallel(g.cornerIds.items, size_t(corners) * sizeof(PointId));
        host.writes = 0;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        pointScan(nullptr, recordUpdatePoint, &g, 0);
        polyScan(nullptr, gatherUpdatePolygon, &g, 0);
        auto scanned = std::chrono::steady_clock::now();
        // Newest polygon first, as the writer goes.
        for (uint32_t p = polygons; p-- > 0;) {
            PolygonId polygon = mesh.polygons[p].polygonId;
            for (uint32_t c = host.firstCorner[p]; c < host.firstCorner[p + 1]; ++c)
                edit.pntVPMap(edit.state, ids[c], polygon, kTypeNORM, QX_NORMAL_MAP_NAME, 3, &values[size_t(c) * 4]);
        }
        auto written = std::chrono::steady_clock::now();
        scans += std::chrono::duration<double, std::milli>(scanned - start).count();
        writes += std::chrono::duration<double, std::milli>(written - scanned).count();
        state.PauseTiming();
        bool complete = mesh.polygons.count == polygons && host.writes == corners;
        tables.reset();
        if (!complete) {
            state.SkipWithError("the scans or the writes missed some polygon or corner");
            break;
        }
        state.ResumeTiming();
    }
    setWorkerThreadCount(0);
    bare = nullptr;
    double runs = double(state.iterations() ? state.iterations() : 1);
    state.counters["scans_ms"] = scans / runs;
    state.counters["writes_ms"] = writes / runs;
    state.counters["corners"] = double(corners);
}

}  // namespace

BENCHMARK_CAPTURE(BareHostCalls, grid, false)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareHostCalls, file, true)->Unit(benchmark::kMillisecond);
BENCHMARK(HostThreadWork)->Name("HostThreadWork/file")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, grid, Shape::Grid)->Arg(100)->Arg(316)->Arg(1000)->Arg(3162)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, grid_one_thread, Shape::GridOneThread)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, tagged, Shape::TaggedGrid)->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, fan, Shape::Fan)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, file, Shape::File)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, file_one_thread, Shape::FileOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PluginShare, file_eight_threads, Shape::FileEightThreads)->Unit(benchmark::kMillisecond);
