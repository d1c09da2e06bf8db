// Gathering into flat tables. Positions come from the point scan, so a polygon's corners
// cost one point lookup each; corner angles are left for later, when they can
// be computed away from the host's thread.
#include "normals/update_gather.h"

#include <cassert>
#include <cmath>

#include "host/host_services.h"
#include "normals/gather_host.h"
#include "normals/portable_math.h"

namespace updategather {

static int32_t outOfMemory(UpdateTables* tables) {
    tables->allocationFailed = true;
    return kGatherNoMemory;
}

// Chains the scanned points in scan order, each at the head of its chain, so
// that of two points with one ID the later is found.
static bool link(UpdateTables* t) {
    uint32_t buckets = pointBucketCount(int32_t(t->scannedPoints));
    t->keying = pointKeying(t->varyingBits, buckets);
    free(t->pointBuckets);
    t->pointBuckets = static_cast<uint32_t*>(malloc(size_t(buckets) * sizeof(uint32_t)));
    if (!t->pointBuckets || !t->pointChain.resize(t->pointIds.count)) return false;
    for (uint32_t b = 0; b < buckets; ++b) t->pointBuckets[b] = kNoIndex;
    for (uint32_t i = 0; i < t->pointIds.count; ++i) {
        uint32_t& head = t->pointBuckets[pointBucket(t->pointIds[i], t->keying)];
        t->pointChain[i] = head;
        head = i;
    }
    t->pointsLinked = true;
    return true;
}

// A point the polygons name but the scan did not give: kept for its ID and
// position, without corner entries.
static uint32_t addUnscannedPoint(UpdateTables* t, PointId id) {
    uint32_t index = t->pointIds.count;
    double position[3];
    readPointPosition(hostServices.meshEdit, id, position);
    if (!t->pointIds.push(id) || !t->pointChain.push(kNoIndex) || !t->positions.reserve(3 * (index + 1)))
        return kNoIndex;
    for (int k = 0; k < 3; ++k) t->positions.items[t->positions.count++] = position[k];
    uint32_t& head = t->pointBuckets[pointBucket(id, t->keying)];
    t->pointChain[index] = head;
    head = index;
    return index;
}

static uint32_t findSurface(UpdateTables* t, SurfaceId id) {
    uint32_t& head = t->surfaceBuckets[surfaceBucket(id)];
    for (uint32_t s = head; s != kNoIndex; s = t->surfaces[s].next)
        if (t->surfaces[s].surfaceId == id) return s;
    double angle = surfaceSmoothingAngle(id);
    UpdateSurface surface;
    surface.surfaceId = id;
    surface.smoothingAngle = angle;
    surface.cosLimit = clampedCosLimit(angle);
    surface.entryLimit = angle > 0 ? portableCos(angle) : 0;
    surface.smoothingEnabled = angle > 0;
    surface.next = head;
    if (!t->surfaces.push(surface)) return kNoIndex;
    head = t->surfaces.count - 1;
    return head;
}

// Room for the polygons the host counts, so that gathering rarely moves its
// tables. Only a hint: a count no memory can hold leaves them to grow.
static void reserveForPolygons(UpdateTables* t, const MeshEditOp* edit) {
    int32_t polygons = edit->polyCount ? edit->polyCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (polygons <= 0) return;
    constexpr uint32_t kTypicalCorners = 4;
    if (t->polygons.reserve(uint32_t(polygons)) && uint64_t(polygons) * kTypicalCorners < UINT32_MAX)
        t->cornerPoints.reserve(uint32_t(polygons) * kTypicalCorners);
}

}  // namespace updategather

ForegroundScans gatherForeground(UpdateTables* t, const MeshEditOp* edit) {
    ForegroundScans scans;
    int32_t pointCount = edit->pointCount ? edit->pointCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (pointCount < 0) pointCount = 0;
    scans.tablesMade = initUpdateTables(t, uint32_t(pointCount));
    if (!scans.tablesMade) return scans;
    scans.pointScanResult = edit->pointScan ? edit->pointScan(edit->state, recordUpdatePoint, t, kLayersForeground) : 1;
    if (scans.pointScanResult != 0 || pointCount == 0 || t->allocationFailed) return scans;
    updategather::reserveForPolygons(t, edit);
    scans.polygonsScanned = true;
    scans.polyScanResult = edit->polyScan ? edit->polyScan(edit->state, gatherUpdatePolygon, t, kLayersForeground) : 0;
    return scans;
}

uint32_t findUpdatePoint(UpdateTables* tables, PointId id) {
    if (!tables->pointsLinked && !updategather::link(tables)) return kNoIndex;
    for (uint32_t i = tables->pointBuckets[pointBucket(id, tables->keying)]; i != kNoIndex; i = tables->pointChain[i])
        if (tables->pointIds[i] == id) return i;
    return kNoIndex;
}

int32_t recordUpdatePoint(void* data, const PointInfo* info) {
    UpdateTables* t = static_cast<UpdateTables*>(data);
    assert(t);
    if (!info || !t) return 0;
    // A host that scans more points than it counted gets no index for the
    // extra ones: the polygons' lookups treat them as unscanned points.
    if (t->scannedPoints >= t->countedPoints) return 0;
    uint32_t index = t->pointIds.count;
    if (!t->pointIds.push(info->pointId) || !t->positions.reserve(3 * (index + 1)))
        return updategather::outOfMemory(t);
    for (int k = 0; k < 3; ++k) t->positions.items[t->positions.count++] = info->position[k];
    t->varyingBits |= uint64_t(reinterpret_cast<uintptr_t>(info->pointId)) ^
                      uint64_t(reinterpret_cast<uintptr_t>(t->pointIds[0]));
    ++t->scannedPoints;
    t->pointsLinked = false;
    return 0;
}

int32_t gatherUpdatePolygon(void* data, const PolygonInfo* info) {
    UpdateTables* t = static_cast<UpdateTables*>(data);
    const MeshEditOp* edit = hostServices.meshEdit;
    assert(t && edit);
    if (!info || !t || !edit) return 0;

    double faceNormal[3];
    SurfaceId surfaceId = nullptr;
    if (!screenPolygon(edit, info, faceNormal, &surfaceId)) return kGatherNotPolygon;
    if (!surfaceId) return 0;
    int32_t n = info->pointCount;
    uint32_t surface = updategather::findSurface(t, surfaceId);
    if (surface == kNoIndex) return updategather::outOfMemory(t);
    bool smooths = t->surfaces[surface].smoothingEnabled;

    UpdatePolygon polygon;
    polygon.polygonId = info->polygonId;
    for (int k = 0; k < 3; ++k) polygon.faceNormal[k] = faceNormal[k];
    polygon.donorGroups = polygon.smoothingGroups = 0;
    if (smooths) readSmoothGroups(edit, info->polygonId, &polygon.donorGroups, &polygon.smoothingGroups);
    polygon.surface = surface;
    polygon.firstCorner = t->cornerPoints.count;

    if (uint64_t(t->cornerPoints.count) + uint64_t(n) >= UINT32_MAX || !t->cornerPoints.reserve(t->cornerPoints.count + uint32_t(n)))
        return updategather::outOfMemory(t);
    for (int32_t i = 0; i < n; ++i) {
        uint32_t point = findUpdatePoint(t, info->points[i]);
        if (point == kNoIndex) {
            if (!t->pointsLinked) return updategather::outOfMemory(t);
            point = updategather::addUnscannedPoint(t, info->points[i]);
            if (point == kNoIndex) return updategather::outOfMemory(t);
        }
        t->cornerPoints.items[t->cornerPoints.count + uint32_t(i)] = point;
    }
    if (!t->polygons.push(polygon)) return updategather::outOfMemory(t);
    t->cornerPoints.count += uint32_t(n);
    t->donorUnion |= polygon.donorGroups;
    t->smoothing = t->smoothing || smooths;
    return 0;
}
