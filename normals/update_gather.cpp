// Gathering into flat tables. Positions come from the point scan, so a
// polygon's corners cost the host nothing more than the IDs it hands over;
// what can wait for the end of the scans (finding each corner's point,
// the corner angles) is left for later, when it can be done away from the
// host's thread.
#include "normals/update_gather.h"

#include <cassert>
#include <cmath>

#include "normals/portable_math.h"
#include "normals/worker_threads.h"

namespace updategather {

static int32_t outOfMemory(GatherContext* g) {
    g->allocationFailed = true;
    return kGatherNoMemory;
}

// Chains the scanned points in scan order, each at the head of its chain, so
// that of two points with one ID the later is found.
static bool link(GatherContext* g) {
    const GatheredMesh& m = *g->mesh;
    PointLookup& l = g->lookup;
    uint32_t buckets = pointBucketCount(int32_t(m.scannedPoints));
    l.keying = pointKeying(l.varyingBits, buckets);
    if (!l.buckets.resize(buckets) || !l.chain.resize(m.pointIds.count)) return false;
    for (uint32_t b = 0; b < buckets; ++b) l.buckets[b] = kNoIndex;
    for (uint32_t i = 0; i < m.pointIds.count; ++i) {
        uint32_t& head = l.buckets[pointBucket(m.pointIds[i], l.keying)];
        l.chain[i] = head;
        head = i;
    }
    l.linked = true;
    return true;
}

static bool pushPosition(PointPositions* positions, const double position[3]) {
    FlatArray<double>& xyz = positions->xyz;
    if (uint64_t(xyz.count) + 3 > UINT32_MAX || !xyz.reserve(xyz.count + 3)) return false;
    for (int k = 0; k < 3; ++k) xyz.items[xyz.count++] = position[k];
    return true;
}

// A point the polygons name but the scan did not give: kept for its ID and
// position, without corner entries.
static uint32_t addUnscannedPoint(GatherContext* g, PointId id) {
    GatheredMesh& m = *g->mesh;
    uint32_t index = m.pointIds.count;
    double position[3];
    readPointPosition(g->edit, id, position);
    if (!m.pointIds.push(id) || !g->lookup.chain.push(kNoIndex) || !pushPosition(g->positions, position))
        return kNoIndex;
    uint32_t& head = g->lookup.buckets[pointBucket(id, g->lookup.keying)];
    g->lookup.chain[index] = head;
    head = index;
    return index;
}

static uint32_t findSurface(GatherContext* g, SurfaceId id) {
    GatheredMesh& m = *g->mesh;
    uint32_t& head = m.surfaceBuckets[surfaceBucket(id)];
    for (uint32_t s = head; s != kNoIndex; s = m.surfaces[s].next)
        if (m.surfaces[s].surfaceId == id) return s;
    double angle = surfaceSmoothingAngle(g->surfaces, id);
    UpdateSurface surface;
    surface.surfaceId = id;
    surface.ownLimit = clampedCosLimit(angle);
    surface.neighbourLimit = angle > 0 ? portableCos(angle) : 0;
    surface.smoothingEnabled = angle > 0;
    surface.next = head;
    if (!m.surfaces.push(surface)) return kNoIndex;
    head = m.surfaces.count - 1;
    return head;
}

// Room for the polygons the host counts, so that gathering rarely moves its
// tables. Only a hint: a count no memory can hold leaves them to grow. The
// fresh pages are touched on the workers, so the host's thread does not take
// their faults one by one as the scan fills them.
static void reserveForPolygons(GatherContext* g, const MeshEditOp* edit) {
    int32_t polygons = edit->polyCount ? edit->polyCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (polygons <= 0) return;
    constexpr uint32_t kTypicalCorners = 4;
    if (!g->mesh->polygons.reserve(uint32_t(polygons))) return;
    touchPagesInParallel(g->mesh->polygons.items, size_t(g->mesh->polygons.capacity) * sizeof(UpdatePolygon));
    if (uint64_t(polygons) * kTypicalCorners < UINT32_MAX && g->cornerIds.reserve(uint32_t(polygons) * kTypicalCorners))
        touchPagesInParallel(g->cornerIds.items, size_t(g->cornerIds.capacity) * sizeof(PointId));
}

struct ResolveJob {
    GatherContext* context;
};

// Corners [begin, end) by lookup alone: kNoIndex where the ID is not among
// the scanned points. Reads the lookup, writes only these corners.
static void resolveRange(void* data, uint32_t begin, uint32_t end) {
    const GatherContext& g = *static_cast<ResolveJob*>(data)->context;
    const PointLookup& l = g.lookup;
    const GatheredMesh& m = *g.mesh;
    uint32_t* out = g.mesh->cornerPoints.items;
    for (uint32_t c = begin; c < end; ++c) {
        PointId id = g.cornerIds[c];
        uint32_t found = kNoIndex;
        for (uint32_t i = l.buckets[pointBucket(id, l.keying)]; i != kNoIndex; i = l.chain[i])
            if (m.pointIds[i] == id) {
                found = i;
                break;
            }
        out[c] = found;
    }
}

}  // namespace updategather

bool startGathering(GatherContext* g, GatheredMesh* mesh, PointPositions* positions, uint32_t countedPoints) {
    g->mesh = mesh;
    g->positions = positions;
    g->lookup = PointLookup{};
    g->allocationFailed = false;
    mesh->countedPoints = countedPoints;
    // The room the count asks for is taken at once: a host whose count no
    // memory can hold stops here, and the scan never reallocates.
    if (countedPoints == 0) return true;
    if (!mesh->pointIds.reserve(countedPoints) || uint64_t(countedPoints) * 3 > UINT32_MAX ||
        !positions->xyz.reserve(countedPoints * 3))
        return false;
    touchPagesInParallel(mesh->pointIds.items, size_t(countedPoints) * sizeof(PointId));
    touchPagesInParallel(positions->xyz.items, size_t(countedPoints) * 3 * sizeof(double));
    return true;
}

ForegroundScans gatherForeground(const MeshEditOp* edit, const SurfaceServices& surfaces, GatheredMesh* mesh,
                                 PointPositions* positions) {
    ForegroundScans scans;
    int32_t pointCount = edit->pointCount ? edit->pointCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (pointCount < 0) pointCount = 0;
    GatherContext g;
    g.edit = edit;
    g.surfaces = surfaces;
    scans.tablesMade = startGathering(&g, mesh, positions, uint32_t(pointCount));
    if (!scans.tablesMade) return scans;
    scans.pointScanResult = edit->pointScan ? edit->pointScan(edit->state, recordUpdatePoint, &g, kLayersForeground) : 1;
    scans.allocationFailed = g.allocationFailed;
    if (scans.pointScanResult != 0 || pointCount == 0 || g.allocationFailed) return scans;
    updategather::reserveForPolygons(&g, edit);
    scans.polygonsScanned = true;
    scans.polyScanResult = edit->polyScan ? edit->polyScan(edit->state, gatherUpdatePolygon, &g, kLayersForeground) : 0;
    if (!g.allocationFailed && scans.polyScanResult != kGatherNotPolygon && !resolveCornerPoints(&g))
        g.allocationFailed = true;
    scans.allocationFailed = g.allocationFailed;
    return scans;
}

bool resolveCornerPoints(GatherContext* g) {
    GatheredMesh& m = *g->mesh;
    uint32_t corners = g->cornerIds.count;
    if (corners == 0) return true;
    if (!g->lookup.linked && !updategather::link(g)) return false;
    if (!m.cornerPoints.resize(corners)) return false;
    updategather::ResolveJob job{g};
    runInParallel(corners, updategather::resolveRange, &job);
    // Points the scan did not give, numbered as the polygons first name them.
    for (uint32_t c = 0; c < corners; ++c) {
        if (m.cornerPoints[c] != kNoIndex) continue;
        uint32_t point = findUpdatePoint(g, g->cornerIds[c]);
        if (point == kNoIndex) point = updategather::addUnscannedPoint(g, g->cornerIds[c]);
        if (point == kNoIndex) return false;
        m.cornerPoints[c] = point;
    }
    g->cornerIds = FlatArray<PointId>{};
    return true;
}

uint32_t findUpdatePoint(GatherContext* g, PointId id) {
    if (!g->lookup.linked && !updategather::link(g)) return kNoIndex;
    const PointLookup& l = g->lookup;
    for (uint32_t i = l.buckets[pointBucket(id, l.keying)]; i != kNoIndex; i = l.chain[i])
        if (g->mesh->pointIds[i] == id) return i;
    return kNoIndex;
}

int32_t recordUpdatePoint(void* data, const PointInfo* info) {
    GatherContext* g = static_cast<GatherContext*>(data);
    assert(g);
    if (!info || !g) return 0;
    GatheredMesh& m = *g->mesh;
    // A host that scans more points than it counted gets no index for the
    // extra ones: the polygons' lookups treat them as unscanned points.
    if (m.scannedPoints >= m.countedPoints) return 0;
    if (!m.pointIds.push(info->pointId) || !updategather::pushPosition(g->positions, info->position))
        return updategather::outOfMemory(g);
    g->lookup.varyingBits |= uint64_t(reinterpret_cast<uintptr_t>(info->pointId)) ^
                             uint64_t(reinterpret_cast<uintptr_t>(m.pointIds[0]));
    ++m.scannedPoints;
    g->lookup.linked = false;
    return 0;
}

int32_t gatherUpdatePolygon(void* data, const PolygonInfo* info) {
    GatherContext* g = static_cast<GatherContext*>(data);
    assert(g && g->edit);
    if (!info || !g || !g->edit) return 0;
    GatheredMesh& m = *g->mesh;

    double faceNormal[3];
    SurfaceId surfaceId = nullptr;
    if (!screenPolygon(g->edit, g->surfaces, info, faceNormal, &surfaceId)) return kGatherNotPolygon;
    if (!surfaceId) return 0;
    int32_t n = info->pointCount;
    uint32_t surface = updategather::findSurface(g, surfaceId);
    if (surface == kNoIndex) return updategather::outOfMemory(g);
    bool smooths = m.surfaces[surface].smoothingEnabled;

    UpdatePolygon polygon;
    polygon.polygonId = info->polygonId;
    for (int k = 0; k < 3; ++k) polygon.faceNormal[k] = faceNormal[k];
    SmoothGroupTag groups = smooths ? readSmoothGroups(g->edit, info->polygonId) : SmoothGroupTag{};
    polygon.donorGroups = groups.donorGroups;
    polygon.smoothingGroups = groups.smoothingGroups;
    polygon.surface = surface;

    FlatArray<PointId>& ids = g->cornerIds;
    if (uint64_t(ids.count) + uint64_t(n) >= UINT32_MAX || !ids.reserve(ids.count + uint32_t(n)))
        return updategather::outOfMemory(g);
    for (int32_t i = 0; i < n; ++i) ids.items[ids.count + uint32_t(i)] = info->points[i];
    polygon.firstCorner = ids.count;
    if (!m.polygons.push(polygon)) return updategather::outOfMemory(g);
    ids.count += uint32_t(n);
    m.donorUnion |= polygon.donorGroups;
    if (uint32_t(n) > m.largestPolygon) m.largestPolygon = uint32_t(n);
    return 0;
}
