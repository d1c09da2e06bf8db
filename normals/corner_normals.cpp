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

// The faces' angle lies within both surfaces' smoothing angles: q's own
// limit and its neighbour p's limit (see UpdateSurface for why the two
// differ). A tie is outside.
static bool withinAngles(const GatheredMesh& m, const UpdatePolygon& q, const UpdatePolygon& p) {
    double d = dot(p.faceNormal, q.faceNormal);
    return d > m.surfaces[q.surface].ownLimit && d > m.surfaces[p.surface].neighbourLimit;
}

// Polygons carrying groups blend only with those sharing a smoothing group.
static bool shareGroups(const UpdatePolygon& q, const UpdatePolygon& p) {
    if (!polygonHasGroups(q) && !polygonHasGroups(p)) return true;
    return (q.smoothingGroups & p.smoothingGroups) != 0;
}

// The polygon's entry at the point: the first with its index.
static uint32_t ownEntry(const CornerEntries& entries, uint32_t v, uint32_t polygon) {
    for (uint32_t e = entries.offsets[v], end = entries.offsets[v + 1]; e < end; ++e)
        if (entries.polygons[e] == polygon) return e;
    return kNoIndex;
}

static void smoothCorner(const GatheredMesh& m, const CornerEntries& entries, uint32_t qi, uint32_t c, float* normal) {
    const UpdatePolygon& q = m.polygons[qi];
    uint32_t v = m.cornerPoints[c];
    uint32_t own = v < m.scannedPoints ? ownEntry(entries, v, qi) : kNoIndex;
    if (own == kNoIndex) {
        // A point the scan did not give: nothing to blend with.
        store(normal, q.faceNormal);
        return;
    }
    double ownAngle = entries.angles[own];
    double s[3] = {ownAngle * q.faceNormal[0], ownAngle * q.faceNormal[1], ownAngle * q.faceNormal[2]};
    for (uint32_t e = entries.offsets[v], end = entries.offsets[v + 1]; e < end; ++e) {
        if (e == own) continue;
        const UpdatePolygon& p = m.polygons[entries.polygons[e]];
        if (!withinAngles(m, q, p) || !shareGroups(q, p)) continue;
        double angle = entries.angles[e];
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
    const GatheredMesh* mesh;
    const CornerEntries* entries;
    uint32_t firstPolygon;
    float* out;
    uint32_t firstCorner;
};

static void smoothRange(void* context, uint32_t begin, uint32_t end) {
    const SmoothJob& job = *static_cast<SmoothJob*>(context);
    const GatheredMesh& m = *job.mesh;
    for (uint32_t p = job.firstPolygon + begin; p < job.firstPolygon + end; ++p) {
        const UpdatePolygon& q = m.polygons[p];
        uint32_t first = q.firstCorner, last = polygonNormalEnd(m, p);
        float* out = job.out + size_t(first - job.firstCorner) * 3;
        if (!m.surfaces[q.surface].smoothingEnabled) {
            for (uint32_t c = first; c < last; ++c, out += 3) store(out, q.faceNormal);
            continue;
        }
        for (uint32_t c = first; c < last; ++c, out += 3) smoothCorner(m, *job.entries, p, c, out);
    }
}

// The donor's corner at point v: its first corner there among those with a
// normal, else its corner 0.
static uint32_t donorCorner(const GatheredMesh& m, uint32_t donor, uint32_t v) {
    uint32_t first = m.polygons[donor].firstCorner, last = polygonNormalEnd(m, donor);
    for (uint32_t c = first; c < last; ++c)
        if (m.cornerPoints[c] == v) return c;
    return first;
}

static bool receives(const GatheredMesh& m, const UpdatePolygon& q, uint32_t mask) {
    return m.surfaces[q.surface].smoothingEnabled && (q.smoothingGroups & mask);
}

// One receiver for one group: at each corner, the last qualifying donor in
// walking order has the last word.
static void transfer(const GatheredMesh& m, const CornerEntries& entries, float* normals, uint32_t qi, uint32_t mask) {
    const UpdatePolygon& q = m.polygons[qi];
    for (uint32_t c = q.firstCorner, last = polygonNormalEnd(m, qi); c < last; ++c) {
        uint32_t v = m.cornerPoints[c];
        if (v >= m.scannedPoints) continue;
        for (uint32_t e = entries.offsets[v], end = entries.offsets[v + 1]; e < end; ++e) {
            uint32_t di = entries.polygons[e];
            if (di == qi) continue;
            const UpdatePolygon& donor = m.polygons[di];
            if (!(donor.donorGroups & mask) || !withinAngles(m, q, donor)) continue;
            const float* from = normals + size_t(donorCorner(m, di, v)) * 3;
            float* to = normals + size_t(c) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
}

struct GroupJob {
    const GatheredMesh* mesh;
    const CornerEntries* entries;
    float* normals;
    uint32_t mask;
};

static void transferRange(void* context, uint32_t begin, uint32_t end) {
    const GroupJob& job = *static_cast<GroupJob*>(context);
    const GatheredMesh& m = *job.mesh;
    for (uint32_t p = begin; p < end; ++p)
        if (receives(m, m.polygons[p], job.mask)) transfer(m, *job.entries, job.normals, p, job.mask);
}

// Whether some receiver of the group is also one of its donors: then a
// receiver may copy a corner another receiver changed in the same pass, and
// the pass must keep its order (newest polygon first).
static bool chained(const GatheredMesh& m, uint32_t mask) {
    for (uint32_t p = 0; p < m.polygons.count; ++p) {
        const UpdatePolygon& q = m.polygons[p];
        if ((q.donorGroups & mask) && receives(m, q, mask)) return true;
    }
    return false;
}

}  // namespace cornernormals

void smoothPolygons(const GatheredMesh& mesh, const CornerEntries& entries, uint32_t begin, uint32_t end, float* out) {
    using namespace cornernormals;
    assert(begin <= end && end <= mesh.polygons.count);
    if (begin == end) return;
    SmoothJob job{&mesh, &entries, begin, out, mesh.polygons[begin].firstCorner};
    runInParallel(end - begin, smoothRange, &job);
}

bool handsOverGroups(const GatheredMesh& mesh) {
    return (mesh.donorUnion & ((2u << cornernormals::kHighestGroupBit) - 1)) != 0;
}

bool computeCornerNormals(const GatheredMesh& m, const CornerEntries& entries, CornerNormals* out) {
    using namespace cornernormals;
    *out = CornerNormals{};
    if (uint64_t(m.cornerPoints.count) * 3 > UINT32_MAX || !out->values.resize(m.cornerPoints.count * 3)) return false;
    float* normals = out->values.items;
    smoothPolygons(m, entries, 0, m.polygons.count, normals);
    // Higher groups first, so a lower group's donor has the last word.
    for (int32_t bit = kHighestGroupBit; bit >= 0; --bit) {
        uint32_t mask = 1u << bit;
        if (!(m.donorUnion & mask)) continue;
        if (chained(m, mask)) {
            for (uint32_t p = m.polygons.count; p-- > 0;)
                if (receives(m, m.polygons[p], mask)) transfer(m, entries, normals, p, mask);
            continue;
        }
        GroupJob job{&m, &entries, normals, mask};
        runInParallel(m.polygons.count, transferRange, &job);
    }
    return true;
}
