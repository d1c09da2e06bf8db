// Corner entries in one array. A polygon that visits a point twice has one
// entry there, that of its first visit; points the scan did not give have
// none, nor have polygons whose surface does not smooth.
//
// Counting and filling run on the workers, each for the points of its own
// range: every point's entries still arrive in scan order, and no two workers
// touch the same point. A worker reads only the polygons that can touch its
// points: the points are cut into slabs, and a first parallel pass notes the
// first and last polygon touching each slab, so on a mesh whose polygons
// come roughly in the order of their points a worker reads little more than
// its own share.
#include "normals/corner_entries.h"

#include <atomic>
#include <cassert>

#include "normals/worker_threads.h"

namespace entries {

constexpr uint32_t kMaxSlabs = 256;

static bool smooths(const GatheredMesh& m, uint32_t p) { return m.surfaces[m.polygons[p].surface].smoothingEnabled; }

// The polygons [first[s], last[s]] hold every smoothing polygon with a corner
// in slab s (points s << shift to ((s + 1) << shift) - 1); first > last for
// a slab no polygon touches.
struct PolygonWindows {
    uint32_t shift = 0;
    uint32_t slabs = 0;
    std::atomic<uint32_t> first[kMaxSlabs];
    std::atomic<uint32_t> last[kMaxSlabs];
    const GatheredMesh* mesh = nullptr;
};

static void lowerTo(std::atomic<uint32_t>& value, uint32_t wanted) {
    uint32_t seen = value.load(std::memory_order_relaxed);
    while (wanted < seen && !value.compare_exchange_weak(seen, wanted, std::memory_order_relaxed)) {
    }
}

static void raiseTo(std::atomic<uint32_t>& value, uint32_t wanted) {
    uint32_t seen = value.load(std::memory_order_relaxed);
    while (wanted > seen && !value.compare_exchange_weak(seen, wanted, std::memory_order_relaxed)) {
    }
}

// The windows of polygons [begin, end), merged into the shared ones: minima
// and maxima, so the result is the same however the polygons are split.
static void windowRange(void* context, uint32_t begin, uint32_t end) {
    PolygonWindows& w = *static_cast<PolygonWindows*>(context);
    const GatheredMesh& m = *w.mesh;
    uint32_t first[kMaxSlabs], last[kMaxSlabs];
    for (uint32_t s = 0; s < w.slabs; ++s) {
        first[s] = kNoIndex;
        last[s] = 0;
    }
    for (uint32_t p = begin; p < end; ++p) {
        if (!smooths(m, p)) continue;
        for (uint32_t c = m.polygons[p].firstCorner, stop = polygonCornerEnd(m, p); c < stop; ++c) {
            uint32_t v = m.cornerPoints[c];
            if (v >= m.scannedPoints) continue;
            uint32_t s = v >> w.shift;
            if (first[s] == kNoIndex) first[s] = p;
            last[s] = p;
        }
    }
    for (uint32_t s = 0; s < w.slabs; ++s) {
        if (first[s] == kNoIndex) continue;
        lowerTo(w.first[s], first[s]);
        raiseTo(w.last[s], last[s]);
    }
}

// When the points are not split among workers, one slab holding every
// polygon does: the windows would only say that the one share reads them all.
static void findWindows(const GatheredMesh& m, PolygonWindows* w) {
    w->mesh = &m;
    uint32_t points = m.scannedPoints;
    w->shift = 0;
    if (shareCount(points) <= 1) {
        while ((uint64_t(points) >> w->shift) > 0) ++w->shift;
        w->slabs = 1;
        w->first[0].store(0, std::memory_order_relaxed);
        w->last[0].store(m.polygons.count ? m.polygons.count - 1 : 0, std::memory_order_relaxed);
        if (!m.polygons.count) w->first[0].store(kNoIndex, std::memory_order_relaxed);
        return;
    }
    while ((uint64_t(points) >> w->shift) >= kMaxSlabs) ++w->shift;
    w->slabs = points ? ((points - 1) >> w->shift) + 1 : 0;
    for (uint32_t s = 0; s < w->slabs; ++s) {
        w->first[s].store(kNoIndex, std::memory_order_relaxed);
        w->last[s].store(0, std::memory_order_relaxed);
    }
    runInParallel(m.polygons.count, windowRange, w);
}

struct PointRangeJob {
    const GatheredMesh* mesh;
    const double* cornerAngles;
    CornerEntries* entries;
    uint32_t* perPoint;
    const PolygonWindows* windows;
};

// The polygons that can touch points [begin, end); empty when begin == end.
static void polygonWindow(const PolygonWindows& w, uint32_t begin, uint32_t end, uint32_t* first, uint32_t* stop) {
    *first = kNoIndex;
    *stop = 0;
    if (begin >= end) return;
    for (uint32_t s = begin >> w.shift, top = (end - 1) >> w.shift; s <= top; ++s) {
        uint32_t f = w.first[s].load(std::memory_order_relaxed), l = w.last[s].load(std::memory_order_relaxed);
        if (f > l) continue;
        if (f < *first) *first = f;
        if (l + 1 > *stop) *stop = l + 1;
    }
    if (*first == kNoIndex) *first = *stop = 0;
}

// Entry counts per point into offsets[v + 1]; `lastPolygon` tells a
// polygon's second visit of a point from its first.
static void countRange(void* context, uint32_t begin, uint32_t end) {
    PointRangeJob& job = *static_cast<PointRangeJob*>(context);
    const GatheredMesh& m = *job.mesh;
    uint32_t* lastPolygon = job.perPoint;
    uint32_t* counts = job.entries->offsets.items + 1;
    for (uint32_t v = begin; v < end; ++v) lastPolygon[v] = kNoIndex;
    uint32_t firstPolygon, stopPolygon;
    polygonWindow(*job.windows, begin, end, &firstPolygon, &stopPolygon);
    for (uint32_t p = firstPolygon; p < stopPolygon; ++p) {
        if (!smooths(m, p)) continue;
        for (uint32_t c = m.polygons[p].firstCorner, stop = polygonCornerEnd(m, p); c < stop; ++c) {
            uint32_t v = m.cornerPoints[c];
            if (v < begin || v >= end || lastPolygon[v] == p) continue;
            lastPolygon[v] = p;
            ++counts[v];
        }
    }
}

// Each entry in its walking slot, weighed by its corner's angle; `arrived`
// counts the entries a point has taken so far. A polygon's corners come one
// after the other, so a second visit finds the polygon's entry as the
// point's latest arrival.
static void fillRange(void* context, uint32_t begin, uint32_t end) {
    PointRangeJob& job = *static_cast<PointRangeJob*>(context);
    const GatheredMesh& m = *job.mesh;
    CornerEntries& out = *job.entries;
    const double* angles = job.cornerAngles;
    uint32_t* arrived = job.perPoint;
    for (uint32_t v = begin; v < end; ++v) arrived[v] = 0;
    uint32_t firstPolygon, stopPolygon;
    polygonWindow(*job.windows, begin, end, &firstPolygon, &stopPolygon);
    for (uint32_t p = firstPolygon; p < stopPolygon; ++p) {
        if (!smooths(m, p)) continue;
        for (uint32_t c = m.polygons[p].firstCorner, stop = polygonCornerEnd(m, p); c < stop; ++c) {
            uint32_t v = m.cornerPoints[c];
            if (v < begin || v >= end) continue;
            uint32_t start = out.offsets[v], total = out.offsets[v + 1] - start;
            if (arrived[v] > 0) {
                uint32_t latest = start + entryWalkSlot(arrived[v] - 1, total);
                if (out.polygons[latest] == p) continue;
            }
            uint32_t slot = start + entryWalkSlot(arrived[v]++, total);
            out.polygons[slot] = p;
            out.angles[slot] = angles[c];
        }
    }
}

}  // namespace entries

bool buildCornerEntries(const GatheredMesh& m, const ScannedGeometry& geometry, CornerEntries* out) {
    uint32_t points = m.scannedPoints;
    *out = CornerEntries{};
    if (!out->offsets.resize(points + 1)) return false;
    FlatArray<uint32_t> scratch;
    if (!scratch.resize(points ? points : 1)) return false;
    for (uint32_t v = 0; v <= points; ++v) out->offsets[v] = 0;
    entries::PolygonWindows windows;
    entries::findWindows(m, &windows);
    entries::PointRangeJob job{&m, geometry.cornerAngles.items, out, scratch.items, &windows};
    runInParallel(points, entries::countRange, &job);
    for (uint32_t v = 0; v < points; ++v) out->offsets[v + 1] += out->offsets[v];
    uint32_t total = out->offsets[points];
    if (!out->polygons.resize(total) || !out->angles.resize(total)) return false;
    runInParallel(points, entries::fillRange, &job);
    return true;
}
