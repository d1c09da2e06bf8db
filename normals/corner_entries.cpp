// Corner entries in one array. A polygon that visits a point twice has one
// entry there, that of its first visit; points the scan did not give have
// none, nor have polygons whose surface does not smooth.
#include "normals/corner_entries.h"

#include <cassert>
#include <cmath>

#include "normals/portable_math.h"
#include "normals/worker_threads.h"

namespace entries {

constexpr double kDegenerateEdge = 1e-12;
constexpr double kPi = 3.141592653589793;

static bool smooths(const UpdateTables& t, uint32_t p) { return t.surfaces[t.polygons[p].surface].smoothingEnabled; }

// Counting and filling go over every polygon in scan order, each worker for
// the points of its own range only: every point's entries still arrive in
// scan order, and no two workers touch the same point.
struct PointRangeJob {
    UpdateTables* tables;
    uint32_t* perPoint;
};

// Entry counts per point into offsets[v + 1]; `lastPolygon` tells a
// polygon's second visit of a point from its first.
static void countRange(void* context, uint32_t begin, uint32_t end) {
    PointRangeJob& job = *static_cast<PointRangeJob*>(context);
    UpdateTables& t = *job.tables;
    uint32_t* lastPolygon = job.perPoint;
    uint32_t* counts = t.entryOffsets.items + 1;
    for (uint32_t v = begin; v < end; ++v) lastPolygon[v] = kNoIndex;
    for (uint32_t p = 0; p < t.polygons.count; ++p) {
        if (!smooths(t, p)) continue;
        for (uint32_t c = t.polygons[p].firstCorner, stop = polygonCornerEnd(t, p); c < stop; ++c) {
            uint32_t v = t.cornerPoints[c];
            if (v < begin || v >= end || lastPolygon[v] == p) continue;
            lastPolygon[v] = p;
            ++counts[v];
        }
    }
}

// Each entry in its walking slot; `arrived` counts the entries a point has
// taken so far. A polygon's corners come one after the other, so a second
// visit finds the polygon's entry as the point's latest arrival.
static void fillRange(void* context, uint32_t begin, uint32_t end) {
    PointRangeJob& job = *static_cast<PointRangeJob*>(context);
    UpdateTables& t = *job.tables;
    uint32_t* arrived = job.perPoint;
    for (uint32_t v = begin; v < end; ++v) arrived[v] = 0;
    for (uint32_t p = 0; p < t.polygons.count; ++p) {
        if (!smooths(t, p)) continue;
        for (uint32_t c = t.polygons[p].firstCorner, stop = polygonCornerEnd(t, p); c < stop; ++c) {
            uint32_t v = t.cornerPoints[c];
            if (v < begin || v >= end) continue;
            uint32_t first = t.entryOffsets[v], total = t.entryOffsets[v + 1] - first;
            if (arrived[v] > 0) {
                uint32_t latest = first + entryWalkSlot(arrived[v] - 1, total);
                if (t.entryPolygons[latest] == p) continue;
            }
            uint32_t slot = first + entryWalkSlot(arrived[v]++, total);
            t.entryPolygons[slot] = p;
            t.entryCorners[slot] = c;
        }
    }
}

// The cosine at c between the edges towards p and q, or, where the angle
// needs no arc cosine, the weight itself: a degenerate edge (or a position
// that is not a number) weighs 1.0, and cosines at the ends give 0 and pi.
// True when *cosine is set.
static bool cornerCosine(const double c[3], const double p[3], const double q[3], double* cosine, double* weight) {
    double a[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    *weight = 1.0;
    // Negated tests: NaN coordinates count as a degenerate edge.
    if (!(aa >= kDegenerateEdge)) return false;
    double b[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
    double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    if (!(bb >= kDegenerateEdge)) return false;
    double la = std::sqrt(aa);
    double lb = std::sqrt(bb);
    double d = (a[0] / la) * (b[0] / lb) + (a[1] / la) * (b[1] / lb) + (a[2] / la) * (b[2] / lb);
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

static void weighRange(void* context, uint32_t begin, uint32_t end) {
    UpdateTables& t = *static_cast<UpdateTables*>(context);
    const double* positions = t.positions.items;
    double cosines[kAngleBlock];
    uint32_t cosineEntries[kAngleBlock];
    for (uint32_t blockBegin = begin, blockEnd; blockBegin < end; blockBegin = blockEnd) {
        blockEnd = end - blockBegin < kAngleBlock ? end : blockBegin + kAngleBlock;
        uint32_t pending = 0;
        for (uint32_t e = blockBegin; e < blockEnd; ++e) {
            uint32_t c = t.entryCorners[e];
            uint32_t p = t.entryPolygons[e];
            uint32_t first = t.polygons[p].firstCorner, last = polygonCornerEnd(t, p) - 1;
            uint32_t previous = c == first ? last : c - 1;
            uint32_t next = c == last ? first : c + 1;
            if (cornerCosine(positions + 3 * size_t(t.cornerPoints[c]),
                             positions + 3 * size_t(t.cornerPoints[previous]),
                             positions + 3 * size_t(t.cornerPoints[next]), &cosines[pending], &t.entryAngles[e]))
                cosineEntries[pending++] = e;
        }
        // The C libraries of Linux and Windows differ in the last bit of
        // acos; this one gives the same normals on both.
        portableAcosMany(cosines, cosines, pending);
        for (uint32_t k = 0; k < pending; ++k) t.entryAngles[cosineEntries[k]] = cosines[k];
    }
}

}  // namespace entries

double cornerAngle(const double c[3], const double p[3], const double q[3]) {
    double cosine, weight;
    return entries::cornerCosine(c, p, q, &cosine, &weight) ? portableAcos(cosine) : weight;
}

bool buildCornerEntries(UpdateTables* tables) {
    UpdateTables& t = *tables;
    // Every corner knows its point's index now: the lookup by ID is done with.
    free(t.pointBuckets);
    t.pointBuckets = nullptr;
    t.pointChain.release();
    t.pointsLinked = false;
    uint32_t points = t.scannedPoints;
    if (!t.entryOffsets.resize(points + 1)) return false;
    uint32_t* scratch = static_cast<uint32_t*>(malloc(size_t(points ? points : 1) * sizeof(uint32_t)));
    if (!scratch) return false;
    for (uint32_t v = 0; v <= points; ++v) t.entryOffsets[v] = 0;
    entries::PointRangeJob job{&t, scratch};
    runInParallel(points, entries::countRange, &job);
    for (uint32_t v = 0; v < points; ++v) t.entryOffsets[v + 1] += t.entryOffsets[v];
    uint32_t total = t.entryOffsets[points];
    if (!t.entryPolygons.resize(total) || !t.entryCorners.resize(total) || !t.entryAngles.resize(total)) {
        free(scratch);
        return false;
    }
    runInParallel(points, entries::fillRange, &job);
    free(scratch);
    runInParallel(total, entries::weighRange, &t);
    t.entryCorners.release();
    t.positions.release();
    return true;
}
