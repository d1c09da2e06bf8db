// Gathering into flat tables. Positions come from the point scan, so a
// polygon's corners cost the host nothing more than the IDs it hands over;
// what needs no host (finding each corner's point, the corner angles) is
// done away from the host's thread: block by block on the workers while
// the polygon scan goes on, the last block once it is over. The workers
// never see a table move: whatever they read or write grows only when no
// block runs.
#include "normals/update_gather.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>

#include "normals/portable_math.h"
#include "normals/worker_threads.h"

namespace updategather {

static int32_t outOfMemory(GatherContext* g) {
    g->allocationFailed = true;
    return kGatherNoMemory;
}

// Room for the chains of the scanned points.
static bool prepareLinks(GatherContext* g) {
    const GatheredMesh& m = *g->mesh;
    PointLookup& l = g->lookup;
    uint32_t buckets = pointBucketCount(int32_t(m.scannedPoints));
    l.keying = pointKeying(l.varyingBits, buckets);
    return l.buckets.resize(buckets) && l.chain.resize(m.pointIds.count);
}

// Chains the scanned points in scan order, each at the head of its chain, so
// that of two points with one ID the later is found. Reads only the points,
// so it may run on a worker while the polygon scan goes on.
static void fillLinks(void* context, uint32_t, uint32_t) {
    GatherContext* g = static_cast<GatherContext*>(context);
    const GatheredMesh& m = *g->mesh;
    PointLookup& l = g->lookup;
    for (uint32_t b = 0; b < l.buckets.count; ++b) l.buckets[b] = kNoIndex;
    for (uint32_t i = 0; i < m.pointIds.count; ++i) {
        uint32_t& head = l.buckets[pointBucket(m.pointIds[i], l.keying)];
        l.chain[i] = head;
        head = i;
    }
    l.linked = true;
}

static bool link(GatherContext* g) {
    if (!prepareLinks(g)) return false;
    fillLinks(g, 0, 1);
    return true;
}

static bool pushPosition(ScannedGeometry* positions, const double position[3]) {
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
    if (!m.pointIds.push(id) || !g->lookup.chain.push(kNoIndex) || !pushPosition(g->geometry, position))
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

// The surface index for a polygon's surface name: the last polygon's when
// the name is the same text, else found through the host (in the current
// object first, then in any) and kept. kNoSurface when the name finds none,
// kNoIndex when memory ran short.
constexpr uint32_t kNoSurface = kNoIndex - 1;
static uint32_t surfaceNamed(GatherContext* g, const char* name) {
    LastSurfaceName& last = g->lastSurface;
    if (last.known && name && std::strcmp(name, last.text) == 0) return last.surface;
    SurfaceId id = findPolygonSurface(g->surfaces, name);
    uint32_t surface = id ? findSurface(g, id) : kNoSurface;
    if (surface == kNoIndex) return kNoIndex;
    size_t length = name ? std::strlen(name) : sizeof last.text;
    last.known = length < sizeof last.text;
    if (last.known) {
        std::memcpy(last.text, name, length + 1);
        last.surface = surface;
    }
    return surface;
}

// Room for the polygons the host counts, so that gathering rarely moves its
// tables. Only a hint: a count no memory can hold leaves them to grow.
static void reserveForPolygons(GatherContext* g, const MeshEditOp* edit) {
    int32_t polygons = edit->polyCount ? edit->polyCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (polygons <= 0) return;
    constexpr uint32_t kTypicalCorners = 4;
    if (!g->mesh->polygons.reserve(uint32_t(polygons))) return;
    if (uint64_t(polygons) * kTypicalCorners < UINT32_MAX) g->cornerIds.reserve(uint32_t(polygons) * kTypicalCorners);
}

// The polygon tables' fresh pages, touched on the workers while the point
// scan runs, so the host's thread neither takes their faults one by one as
// the polygon scan fills them nor waits for them to be touched.
static void touchPolygonTables(void* context, uint32_t, uint32_t) {
    GatherContext* g = static_cast<GatherContext*>(context);
    touchPagesInParallel(g->mesh->polygons.items, size_t(g->mesh->polygons.capacity) * sizeof(UpdatePolygon));
    touchPagesInParallel(g->cornerIds.items, size_t(g->cornerIds.capacity) * sizeof(PointId));
}

constexpr uint32_t kDefaultScanBlockCorners = 1u << 18;
uint32_t scanBlockCorners = kDefaultScanBlockCorners;

// A thread started for less than a fraction of a block costs more than the
// work it takes off the host's thread: small objects (a batch of thousands,
// an edit of a few polygons) stay on that thread from start to end.
static bool worthABackgroundThread(uint32_t items) { return items >= scanBlockCorners / 4; }

static uint32_t findScanned(const PointLookup& l, const PointId* pointIds, PointId id) {
    for (uint32_t i = l.buckets[pointBucket(id, l.keying)]; i != kNoIndex; i = l.chain[i])
        if (pointIds[i] == id) return i;
    return kNoIndex;
}

// Each corner's angle takes the place of its point ID once the ID has been
// looked up: the same eight bytes, so the angles need no fresh table of
// their own and are written where the IDs were just read.
static_assert(sizeof(PointId) == sizeof(double), "a corner's angle fits where its point ID was");
static double* anglesInPlaceOfIds(FlatArray<PointId>& ids) { return reinterpret_cast<double*>(ids.items); }

// The block's polygons [begin, end) of its own: their corners' points by
// lookup alone (kNoIndex where the ID is not among the scanned points), then,
// when every one was found, their corners' angles over their IDs; where one
// was not, every ID stays for the points to be added once the scan is over.
// Writes only these polygons' corners.
static void resolveBlockRange(void* data, uint32_t begin, uint32_t end) {
    ScanBlock& block = *static_cast<ScanBlock*>(data);
    const UpdatePolygon* polygons = block.tables.polygons;
    uint32_t firstPolygon = block.firstPolygon + begin, stopPolygon = block.firstPolygon + end;
    uint32_t firstCorner = polygons[firstPolygon].firstCorner;
    uint32_t stopCorner = stopPolygon < block.stopPolygon ? polygons[stopPolygon].firstCorner : block.stopCorner;
    uint32_t* out = block.cornerPoints;
    bool missed = false;
    for (uint32_t c = firstCorner; c < stopCorner; ++c) {
        uint32_t found = findScanned(*block.lookup, block.pointIds, block.cornerIds[c]);
        out[c] = found;
        if (found == kNoIndex) missed = true;
    }
    // Angles next to a point the scan did not give wait for its position.
    if (missed) block.missing.store(true, std::memory_order_relaxed);
    else polygonCornerAngles(block.tables, firstPolygon, stopPolygon, stopCorner);
}

// The polygons and corners gathered since the last block, on the workers:
// in the background while the scan goes on, or here.
static bool handOverBlock(GatherContext* g, bool inBackground) {
    finishScanBlock(g);
    GatheredMesh& m = *g->mesh;
    uint32_t corners = g->cornerIds.count;
    if (g->handedPolygons == m.polygons.count) return true;
    // The tables the workers write have room for every corner the IDs have.
    if (!m.cornerPoints.reserve(g->cornerIds.capacity)) return false;
    ScanBlock& block = g->block;
    block.lookup = &g->lookup;
    block.pointIds = m.pointIds.items;
    block.cornerIds = g->cornerIds.items;
    block.cornerPoints = m.cornerPoints.items;
    block.tables = {m.polygons.items, m.cornerPoints.items, g->geometry->xyz.items, anglesInPlaceOfIds(g->cornerIds)};
    block.firstPolygon = g->handedPolygons;
    block.stopPolygon = m.polygons.count;
    block.stopCorner = corners;
    block.missing.store(false, std::memory_order_relaxed);
    g->handedPolygons = m.polygons.count;
    g->handedCorners = corners;
    uint32_t count = block.stopPolygon - block.firstPolygon;
    if (inBackground) {
        startInBackground(&g->background, count, resolveBlockRange, &block);
        g->backgroundRunning = true;
        return true;
    }
    runInParallel(count, resolveBlockRange, &block);
    g->missing = g->missing || block.missing.load(std::memory_order_relaxed);
    return true;
}

struct AngleJob {
    AngleTables tables;
    uint32_t polygons, corners;
};

static void angleRange(void* data, uint32_t begin, uint32_t end) {
    const AngleJob& job = *static_cast<const AngleJob*>(data);
    polygonCornerAngles(job.tables, begin, end, end < job.polygons ? job.tables.polygons[end].firstCorner : job.corners);
}

// Room for `more` corners' IDs; the block on the workers reads them, so it
// is finished before they move.
static bool roomForCorners(GatherContext* g, uint32_t more) {
    FlatArray<PointId>& ids = g->cornerIds;
    if (uint64_t(ids.count) + uint64_t(more) >= UINT32_MAX) return false;
    if (ids.count + more > ids.capacity) finishScanBlock(g);
    return ids.reserve(ids.count + more);
}

static bool roomForPolygon(GatherContext* g) {
    FlatArray<UpdatePolygon>& polygons = g->mesh->polygons;
    if (polygons.count == UINT32_MAX) return false;
    if (polygons.count == polygons.capacity) finishScanBlock(g);
    return polygons.reserve(polygons.count + 1);
}

}  // namespace updategather

bool startGathering(GatherContext* g, GatheredMesh* mesh, ScannedGeometry* geometry, uint32_t countedPoints) {
    finishScanBlock(g);
    g->mesh = mesh;
    g->geometry = geometry;
    g->lookup = PointLookup{};
    g->lastSurface = LastSurfaceName{};
    g->allocationFailed = false;
    g->handsOverBlocks = false;
    g->handedPolygons = g->handedCorners = 0;
    g->missing = false;
    mesh->countedPoints = countedPoints;
    // The room the count asks for is taken at once: a host whose count no
    // memory can hold stops here, and the scan never reallocates.
    if (countedPoints == 0) return true;
    if (!mesh->pointIds.reserve(countedPoints) || uint64_t(countedPoints) * 3 > UINT32_MAX ||
        !geometry->xyz.reserve(countedPoints * 3))
        return false;
    touchPagesInParallel(mesh->pointIds.items, size_t(countedPoints) * sizeof(PointId));
    touchPagesInParallel(geometry->xyz.items, size_t(countedPoints) * 3 * sizeof(double));
    return true;
}

void finishScanBlock(GatherContext* g) {
    if (!g->backgroundRunning) return;
    finishBackground(&g->background);
    g->backgroundRunning = false;
    g->missing = g->missing || g->block.missing.load(std::memory_order_relaxed);
    g->block.missing.store(false, std::memory_order_relaxed);
}

void setScanBlockCorners(uint32_t corners) {
    updategather::scanBlockCorners = corners ? corners : updategather::kDefaultScanBlockCorners;
}

ForegroundScans gatherForeground(const MeshEditOp* edit, const SurfaceServices& surfaces, GatheredMesh* mesh,
                                 ScannedGeometry* geometry) {
    ForegroundScans scans;
    int32_t pointCount = edit->pointCount ? edit->pointCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (pointCount < 0) pointCount = 0;
    GatherContext g;
    g.edit = edit;
    g.surfaces = surfaces;
    scans.tablesMade = startGathering(&g, mesh, geometry, uint32_t(pointCount));
    if (!scans.tablesMade) {
        scans.allocationFailed = true;
        return scans;
    }
    bool inBackground = updategather::worthABackgroundThread(uint32_t(pointCount));
    if (pointCount > 0) updategather::reserveForPolygons(&g, edit);
    if (pointCount > 0 && inBackground) {
        startInBackground(&g.background, 1, updategather::touchPolygonTables, &g);
        g.backgroundRunning = true;
    }
    scans.pointScanResult = edit->pointScan ? edit->pointScan(edit->state, recordUpdatePoint, &g, kLayersForeground) : 1;
    finishScanBlock(&g);
    scans.allocationFailed = g.allocationFailed;
    if (scans.pointScanResult != 0 || pointCount == 0 || g.allocationFailed) return scans;
    // The points are chained on a worker while the scan's first polygons
    // come in; without room for the chains they are chained, or found
    // wanting, after the scan as ever.
    if (updategather::prepareLinks(&g)) {
        g.handsOverBlocks = true;
        if (inBackground) {
            startInBackground(&g.background, 1, updategather::fillLinks, &g);
            g.backgroundRunning = true;
        } else {
            updategather::fillLinks(&g, 0, 1);
        }
    }
    scans.polygonsScanned = true;
    scans.polyScanResult = edit->polyScan ? edit->polyScan(edit->state, gatherUpdatePolygon, &g, kLayersForeground) : 0;
    finishScanBlock(&g);
    if (!g.allocationFailed && scans.polyScanResult != kGatherNotPolygon && !resolveCornerPoints(&g))
        g.allocationFailed = true;
    scans.allocationFailed = g.allocationFailed;
    return scans;
}

bool resolveCornerPoints(GatherContext* g) {
    finishScanBlock(g);
    GatheredMesh& m = *g->mesh;
    uint32_t corners = g->cornerIds.count;
    if (corners == 0) return true;
    if (!g->lookup.linked && !updategather::link(g)) return false;
    if (!updategather::handOverBlock(g, false)) return false;
    m.cornerPoints.count = corners;
    // Points the scan did not give, numbered as the polygons first name them.
    for (uint32_t c = 0; g->missing && c < corners; ++c) {
        if (m.cornerPoints[c] != kNoIndex) continue;
        uint32_t point = findUpdatePoint(g, g->cornerIds[c]);
        if (point == kNoIndex) point = updategather::addUnscannedPoint(g, g->cornerIds[c]);
        if (point == kNoIndex) return false;
        m.cornerPoints[c] = point;
    }
    // Now that they have positions, the angles the blocks left.
    if (g->missing) {
        updategather::AngleJob job{{m.polygons.items, m.cornerPoints.items, g->geometry->xyz.items,
                                    updategather::anglesInPlaceOfIds(g->cornerIds)},
                                   m.polygons.count, corners};
        runInParallel(m.polygons.count, updategather::angleRange, &job);
    }
    // The IDs' block now holds the angles, and goes with them.
    FlatArray<double>& angles = g->geometry->cornerAngles;
    angles = FlatArray<double>{};
    angles.items = updategather::anglesInPlaceOfIds(g->cornerIds);
    angles.count = corners;
    angles.capacity = g->cornerIds.capacity;
    g->cornerIds.items = nullptr;
    g->cornerIds.count = g->cornerIds.capacity = 0;
    g->geometry->xyz = FlatArray<double>{};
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
    // startGathering took room for every counted point.
    assert(m.pointIds.count == m.scannedPoints && m.pointIds.capacity >= m.countedPoints);
    uint32_t k = m.pointIds.count;
    m.pointIds.items[k] = info->pointId;
    double* xyz = g->geometry->xyz.items + size_t(k) * 3;
    xyz[0] = info->position[0];
    xyz[1] = info->position[1];
    xyz[2] = info->position[2];
    m.pointIds.count = k + 1;
    g->geometry->xyz.count = (k + 1) * 3;
    g->lookup.varyingBits |= uint64_t(reinterpret_cast<uintptr_t>(info->pointId)) ^
                             uint64_t(reinterpret_cast<uintptr_t>(m.pointIds[0]));
    ++m.scannedPoints;
    g->lookup.linked = false;
    return 0;
}

// Only what needs the host happens here: the polygon's normal, its surface
// (looked up again only when the name changes) and, on a smoothing surface,
// its tag. Its points are kept as IDs, found with the rest of its block on
// the workers.
int32_t gatherUpdatePolygon(void* data, const PolygonInfo* info) {
    GatherContext* g = static_cast<GatherContext*>(data);
    assert(g && g->edit);
    if (!info || !g || !g->edit) return 0;
    const MeshEditOp& edit = *g->edit;
    GatheredMesh& m = *g->mesh;

    if (info->type != kTypeFACE && info->type != kTypePTCH) return kGatherNotPolygon;
    int32_t n = info->pointCount;
    if (n < 3 || !info->points) return 0;
    double faceNormal[3];
    if (!edit.polyNormal || !edit.polyNormal(edit.state, info->polygonId, faceNormal)) return 0;
    // A normal that is not a number would spread to every neighbour.
    if (!isFinite3(faceNormal)) return 0;
    uint32_t surface = updategather::surfaceNamed(g, info->surface);
    if (surface == updategather::kNoSurface) return 0;
    if (surface == kNoIndex) return updategather::outOfMemory(g);

    SmoothGroupTag groups =
        m.surfaces[surface].smoothingEnabled ? readSmoothGroups(g->edit, info->polygonId) : SmoothGroupTag{};

    FlatArray<PointId>& ids = g->cornerIds;
    if (!updategather::roomForCorners(g, uint32_t(n))) return updategather::outOfMemory(g);
    // The record is filled where it stays, the room for it taken after the
    // corners' as it always was.
    if (!updategather::roomForPolygon(g)) return updategather::outOfMemory(g);
    UpdatePolygon& polygon = m.polygons.items[m.polygons.count++];
    polygon.polygonId = info->polygonId;
    polygon.faceNormal[0] = faceNormal[0];
    polygon.faceNormal[1] = faceNormal[1];
    polygon.faceNormal[2] = faceNormal[2];
    polygon.firstCorner = ids.count;
    polygon.donorGroups = groups.donorGroups;
    polygon.smoothingGroups = groups.smoothingGroups;
    polygon.surface = surface;
    // Triangles and quads, nearly every polygon, skip the call a copy of
    // any length costs.
    PointId* to = ids.items + ids.count;
    const PointId* from = info->points;
    if (n <= 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if (n == 4) to[3] = from[3];
    } else {
        std::memcpy(to, from, size_t(n) * sizeof(PointId));
    }
    ids.count += uint32_t(n);
    m.donorUnion |= groups.donorGroups;
    if (uint32_t(n) > m.largestPolygon) m.largestPolygon = uint32_t(n);
    if (g->handsOverBlocks && ids.count - g->handedCorners >= updategather::scanBlockCorners &&
        !updategather::handOverBlock(g, true))
        return updategather::outOfMemory(g);
    return 0;
}
