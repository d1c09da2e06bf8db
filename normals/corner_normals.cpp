// Corner normals in single precision: the writer stores floats, and a
// donor's normal is handed over as it is, so rounding each corner's normal
// once, when it is made, gives the very floats that rounding at the writer
// would. The blend itself runs in doubles, in the walking order of the
// point's entries.
#include "normals/corner_normals.h"

#include <cassert>
#include <cmath>

#include "normals/worker_threads.h"

namespace cornernormals {

constexpr int32_t kHighestGroupBit = 15;

static double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void store(float* out, const double v[3]) {
    out[0] = float(v[0]);
    out[1] = float(v[1]);
    out[2] = float(v[2]);
}

// Tests A and B: the faces' angle lies within both surfaces' smoothing
// angles (Q's clamped limit, P's entry limit). A tie fails.
static bool withinAngles(const UpdateTables& t, const UpdatePolygon& q, const UpdatePolygon& p) {
    double d = dot(p.faceNormal, q.faceNormal);
    return d > t.surfaces[q.surface].cosLimit && d > t.surfaces[p.surface].entryLimit;
}

// Test C: polygons carrying groups blend only with those sharing a smoothing group.
static bool shareGroups(const UpdatePolygon& q, const UpdatePolygon& p) {
    if (!polygonHasGroups(q) && !polygonHasGroups(p)) return true;
    return (q.smoothingGroups & p.smoothingGroups) != 0;
}

// The polygon's entry at the point: the first with its index.
static uint32_t ownEntry(const UpdateTables& t, uint32_t v, uint32_t polygon) {
    for (uint32_t e = t.entryOffsets[v], end = t.entryOffsets[v + 1]; e < end; ++e)
        if (t.entryPolygons[e] == polygon) return e;
    return kNoIndex;
}

static void smoothCorner(const UpdateTables& t, uint32_t qi, uint32_t c, float* normal) {
    const UpdatePolygon& q = t.polygons[qi];
    uint32_t v = t.cornerPoints[c];
    uint32_t own = v < t.scannedPoints ? ownEntry(t, v, qi) : kNoIndex;
    if (own == kNoIndex) {
        // A point the scan did not give: nothing to blend with.
        store(normal, q.faceNormal);
        return;
    }
    double ownAngle = t.entryAngles[own];
    double s[3] = {ownAngle * q.faceNormal[0], ownAngle * q.faceNormal[1], ownAngle * q.faceNormal[2]};
    for (uint32_t e = t.entryOffsets[v], end = t.entryOffsets[v + 1]; e < end; ++e) {
        if (e == own) continue;
        const UpdatePolygon& p = t.polygons[t.entryPolygons[e]];
        if (!withinAngles(t, q, p) || !shareGroups(q, p)) continue;
        double angle = t.entryAngles[e];
        s[0] += angle * p.faceNormal[0];
        s[1] += angle * p.faceNormal[1];
        s[2] += angle * p.faceNormal[2];
    }
    double length = std::sqrt(dot(s, s));
    // A zero sum has no direction (a corner of weight 0 with no neighbour, or
    // contributions that cancel); the face normal stands in for it.
    if (!(length > 0) || !std::isfinite(length)) {
        store(normal, q.faceNormal);
        return;
    }
    double scale = 1.0 / length;
    double n[3] = {s[0] * scale, s[1] * scale, s[2] * scale};
    store(normal, n);
}

struct SmoothJob {
    const UpdateTables* tables;
    uint32_t firstPolygon;
    float* out;
    uint32_t firstCorner;
};

static void smoothRange(void* context, uint32_t begin, uint32_t end) {
    const SmoothJob& job = *static_cast<SmoothJob*>(context);
    const UpdateTables& t = *job.tables;
    for (uint32_t p = job.firstPolygon + begin; p < job.firstPolygon + end; ++p) {
        const UpdatePolygon& q = t.polygons[p];
        uint32_t first = q.firstCorner, last = polygonNormalEnd(t, p);
        float* out = job.out + size_t(first - job.firstCorner) * 3;
        if (!t.surfaces[q.surface].smoothingEnabled) {
            for (uint32_t c = first; c < last; ++c, out += 3) store(out, q.faceNormal);
            continue;
        }
        for (uint32_t c = first; c < last; ++c, out += 3) smoothCorner(t, p, c, out);
    }
}

// The donor's corner at point v: its first corner there among those with a
// normal, else its corner 0.
static uint32_t donorCorner(const UpdateTables& t, uint32_t donor, uint32_t v) {
    uint32_t first = t.polygons[donor].firstCorner, last = polygonNormalEnd(t, donor);
    for (uint32_t c = first; c < last; ++c)
        if (t.cornerPoints[c] == v) return c;
    return first;
}

static bool receives(const UpdateTables& t, const UpdatePolygon& q, uint32_t mask) {
    return t.surfaces[q.surface].smoothingEnabled && (q.smoothingGroups & mask);
}

// One receiver for one group: at each corner, the last qualifying donor in
// walking order has the last word.
static void transfer(UpdateTables& t, uint32_t qi, uint32_t mask) {
    const UpdatePolygon& q = t.polygons[qi];
    for (uint32_t c = q.firstCorner, last = polygonNormalEnd(t, qi); c < last; ++c) {
        uint32_t v = t.cornerPoints[c];
        if (v >= t.scannedPoints) continue;
        for (uint32_t e = t.entryOffsets[v], end = t.entryOffsets[v + 1]; e < end; ++e) {
            uint32_t di = t.entryPolygons[e];
            if (di == qi) continue;
            const UpdatePolygon& donor = t.polygons[di];
            if (!(donor.donorGroups & mask) || !withinAngles(t, q, donor)) continue;
            const float* from = &t.cornerNormals[size_t(donorCorner(t, di, v)) * 3];
            float* to = &t.cornerNormals[size_t(c) * 3];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

struct GroupJob {
    UpdateTables* tables;
    uint32_t mask;
};

static void transferRange(void* context, uint32_t begin, uint32_t end) {
    GroupJob& job = *static_cast<GroupJob*>(context);
    UpdateTables& t = *job.tables;
    for (uint32_t p = begin; p < end; ++p)
        if (receives(t, t.polygons[p], job.mask)) transfer(t, p, job.mask);
}

// Whether some receiver of the group is also one of its donors: then a
// receiver may copy a corner another receiver changed in the same pass, and
// the pass must keep its order (newest polygon first).
static bool chained(const UpdateTables& t, uint32_t mask) {
    for (uint32_t p = 0; p < t.polygons.count; ++p) {
        const UpdatePolygon& q = t.polygons[p];
        if ((q.donorGroups & mask) && receives(t, q, mask)) return true;
    }
    return false;
}

}  // namespace cornernormals

void smoothPolygons(const UpdateTables* tables, uint32_t begin, uint32_t end, float* out) {
    using namespace cornernormals;
    assert(begin <= end && end <= tables->polygons.count);
    if (begin == end) return;
    SmoothJob job{tables, begin, out, tables->polygons[begin].firstCorner};
    runInParallel(end - begin, smoothRange, &job);
}

bool handsOverGroups(const UpdateTables& tables) {
    return (tables.donorUnion & ((2u << cornernormals::kHighestGroupBit) - 1)) != 0;
}

bool computeCornerNormals(UpdateTables* tables) {
    using namespace cornernormals;
    UpdateTables& t = *tables;
    if (uint64_t(t.cornerPoints.count) * 3 > UINT32_MAX || !t.cornerNormals.resize(t.cornerPoints.count * 3)) return false;
    smoothPolygons(&t, 0, t.polygons.count, t.cornerNormals.items);
    // Higher groups first, so a lower group's donor has the last word.
    for (int32_t bit = kHighestGroupBit; bit >= 0; --bit) {
        uint32_t mask = 1u << bit;
        if (!(t.donorUnion & mask)) continue;
        if (chained(t, mask)) {
            for (uint32_t p = t.polygons.count; p-- > 0;)
                if (receives(t, t.polygons[p], mask)) transfer(t, p, mask);
            continue;
        }
        GroupJob job{&t, mask};
        runInParallel(t.polygons.count, transferRange, &job);
    }
    return true;
}
