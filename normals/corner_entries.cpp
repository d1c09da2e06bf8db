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
#include <cmath>

#include "normals/portable_math.h"
#include "normals/worker_threads.h"

namespace entries {

constexpr double kDegenerateEdge = 1e-12;
constexpr double kPi = 3.141592653589793;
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
    const double* positions;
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

// The unit vector from one point towards another, or a mark that the edge
// between them is degenerate (shorter than the limit, or with a coordinate
// that is not a number). Going round a polygon, the vector from a corner
// towards the next one, negated, is the one from the next corner back
// towards it: negating is exact, and so is subtracting the other way round,
// so each edge is normalised once for the two corners it joins and either
// corner still gets the very bits it would get on its own.
struct UnitEdge {
    double u[3];
    bool degenerate;
};

static UnitEdge unitEdge(const double* from, const double* to) {
    UnitEdge e = {{0, 0, 0}, false};
    double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Negated test: NaN coordinates count as a degenerate edge.
    e.degenerate = !(dd >= kDegenerateEdge);
    if (e.degenerate) return e;
    double l = std::sqrt(dd);
    for (int k = 0; k < 3; ++k) e.u[k] = d[k] / l;
    return e;
}

static UnitEdge reversed(const UnitEdge& e) { return {{-e.u[0], -e.u[1], -e.u[2]}, e.degenerate}; }

// The cosine between a corner's edges towards the previous and the next
// corner, or, where the angle needs no arc cosine, the weight itself: a
// degenerate edge weighs 1.0, and cosines at the ends give 0 and pi. True
// when *cosine is set.
static bool edgeCosine(const UnitEdge& a, const UnitEdge& b, double* cosine, double* weight) {
    *weight = 1.0;
    if (a.degenerate || b.degenerate) return false;
    double d = a.u[0] * b.u[0] + a.u[1] * b.u[1] + a.u[2] * b.u[2];
    if (std::isnan(d)) return false;  // infinite coordinates
    if (d >= 1) {
        *weight = 0;
        return false;
    }
    if (d <= -1) {
        *weight = kPi;
        return false;
    }
    *cosine = d;
    return true;
}

// The arc cosines of a block of entries are taken together, several at a
// time on the processor's vector lanes.
constexpr uint32_t kAngleBlock = 256;

struct PendingAngles {
    double cosines[kAngleBlock];
    uint32_t slots[kAngleBlock];
    uint32_t count = 0;
};

static void flushAngles(PendingAngles& pending, double* angles) {
    // The C libraries of Linux and Windows differ in the last bit of
    // acos; this one gives the same normals on both.
    portableAcosMany(pending.cosines, pending.cosines, pending.count);
    for (uint32_t k = 0; k < pending.count; ++k) angles[pending.slots[k]] = pending.cosines[k];
    pending.count = 0;
}

// Each entry in its walking slot, weighed by its corner angle; `arrived`
// counts the entries a point has taken so far. A polygon's corners come one
// after the other, so a second visit finds the polygon's entry as the
// point's latest arrival. The edge a corner shares with the corner before it
// is carried over from that corner.
static void fillRange(void* context, uint32_t begin, uint32_t end) {
    PointRangeJob& job = *static_cast<PointRangeJob*>(context);
    const GatheredMesh& m = *job.mesh;
    CornerEntries& out = *job.entries;
    const double* positions = job.positions;
    uint32_t* arrived = job.perPoint;
    PendingAngles pending;
    for (uint32_t v = begin; v < end; ++v) arrived[v] = 0;
    uint32_t firstPolygon, stopPolygon;
    polygonWindow(*job.windows, begin, end, &firstPolygon, &stopPolygon);
    for (uint32_t p = firstPolygon; p < stopPolygon; ++p) {
        if (!smooths(m, p)) continue;
        uint32_t first = m.polygons[p].firstCorner, last = polygonCornerEnd(m, p) - 1;
        // The edge back from corner carriedFor to the corner before it, and
        // the one from the first corner back to the last, when known.
        UnitEdge carried = {{0, 0, 0}, true}, firstTowardsPrevious = {{0, 0, 0}, true};
        uint32_t carriedFor = kNoIndex;
        bool firstKnown = false;
        for (uint32_t c = first; c <= last; ++c) {
            uint32_t v = m.cornerPoints[c];
            if (v < begin || v >= end) continue;
            uint32_t start = out.offsets[v], total = out.offsets[v + 1] - start;
            if (arrived[v] > 0) {
                uint32_t latest = start + entryWalkSlot(arrived[v] - 1, total);
                if (out.polygons[latest] == p) continue;
            }
            uint32_t slot = start + entryWalkSlot(arrived[v]++, total);
            out.polygons[slot] = p;

            uint32_t previous = c == first ? last : c - 1;
            uint32_t next = c == last ? first : c + 1;
            const double* here = positions + 3 * size_t(v);
            UnitEdge towardsPrevious = carriedFor == c ? carried : unitEdge(here, positions + 3 * size_t(m.cornerPoints[previous]));
            UnitEdge towardsNext = c == last && firstKnown ? reversed(firstTowardsPrevious)
                                                           : unitEdge(here, positions + 3 * size_t(m.cornerPoints[next]));
            if (c == first) {
                firstTowardsPrevious = towardsPrevious;
                firstKnown = true;
            }
            double cosine, weight;
            if (edgeCosine(towardsPrevious, towardsNext, &cosine, &weight)) {
                pending.cosines[pending.count] = cosine;
                pending.slots[pending.count++] = slot;
                if (pending.count == kAngleBlock) flushAngles(pending, out.angles.items);
            } else {
                out.angles[slot] = weight;
            }
            carried = reversed(towardsNext);
            carriedFor = c + 1;
        }
    }
    flushAngles(pending, out.angles.items);
}

}  // namespace entries

double cornerAngle(const double c[3], const double p[3], const double q[3]) {
    double cosine, weight;
    return entries::edgeCosine(entries::unitEdge(c, p), entries::unitEdge(c, q), &cosine, &weight) ? portableAcos(cosine)
                                                                                                  : weight;
}

bool buildCornerEntries(const GatheredMesh& m, const PointPositions& positions, CornerEntries* out) {
    uint32_t points = m.scannedPoints;
    *out = CornerEntries{};
    if (!out->offsets.resize(points + 1)) return false;
    FlatArray<uint32_t> scratch;
    if (!scratch.resize(points ? points : 1)) return false;
    for (uint32_t v = 0; v <= points; ++v) out->offsets[v] = 0;
    entries::PolygonWindows windows;
    entries::findWindows(m, &windows);
    entries::PointRangeJob job{&m, positions.xyz.items, out, scratch.items, &windows};
    runInParallel(points, entries::countRange, &job);
    for (uint32_t v = 0; v < points; ++v) out->offsets[v + 1] += out->offsets[v];
    uint32_t total = out->offsets[points];
    if (!out->polygons.resize(total) || !out->angles.resize(total)) return false;
    runInParallel(points, entries::fillRange, &job);
    return true;
}
