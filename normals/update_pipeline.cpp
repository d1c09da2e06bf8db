// The update pipeline. Every table of one update belongs to one UpdateTables
// that lives on this function's stack and is released on every way out. The
// mesh edit is closed before surfaces are named, because the host applies
// surface changes outside the edit.
#include "normals/update_pipeline.h"

#include "host/host_services.h"
#include "host/messages.h"
#include "normals/corner_entries.h"
#include "normals/corner_normals.h"
#include "normals/corner_writer.h"
#include "normals/gather_polygon.h"
#include "normals/update_gather.h"
#include "normals/update_tables.h"

namespace pipeline {

// Gives every surface the gathered polygons use the map name, unless it names
// a normal map already (this one or another). Buckets in order, each chain
// newest first.
static void nameSurfaces(const UpdateTables& t, const char* mapName) {
    SurfSetNormMapFunc setter = hostServices.normalMapSetter;
    const LWSurfaceFuncs* funcs = hostServices.surfaceFuncs;
    if (!setter || !funcs || !funcs->normalMap) return;
    for (uint32_t head : t.surfaceBuckets) {
        for (uint32_t s = head; s != kNoIndex; s = t.surfaces[s].next) {
            SurfaceId id = t.surfaces[s].surfaceId;
            if (!funcs->normalMap(id)) setter(id, mapName);
        }
    }
}

// What is no longer needed once the normals are known.
static void releaseComputing(UpdateTables* t) {
    t->entryOffsets.release();
    t->entryPolygons.release();
    t->entryAngles.release();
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

// Gathers, computes and writes; true when the map was written.
static bool run(UpdateTables* t, MeshEditOp* edit, const char* mapName) {
    int32_t pointCount = edit->pointCount ? edit->pointCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (pointCount < 0) pointCount = 0;
    // Short of memory the update stops as a failed point scan does: silently,
    // nothing written, the edit left open for the caller.
    if (!initUpdateTables(t, uint32_t(pointCount))) return false;
    int32_t pointScanResult = edit->pointScan ? edit->pointScan(edit->state, recordUpdatePoint, t, kLayersForeground) : 1;
    // A failed scan, no point or no memory: a silent stop, nothing written.
    if (pointScanResult != 0 || pointCount == 0 || t->allocationFailed) return false;

    reserveForPolygons(t, edit);
    int32_t polyScanResult = edit->polyScan ? edit->polyScan(edit->state, gatherUpdatePolygon, t, kLayersForeground) : 0;
    if (t->allocationFailed) return false;
    if (polyScanResult == kGatherNotPolygon) {
        showMessage(kMessageError, QX_MSG_NOT_POLYGONS, nullptr);
        return false;
    }
    // Any other scan result counts as success: what was gathered is used.
    if (t->polygons.count == 0) {
        showMessage(kMessageInfo, QX_MSG_NO_VALID_POLYGONS, nullptr);
        return false;
    }
    if (!buildCornerEntries(t)) return false;
    // Without a group hand-over the writer smooths block by block as it
    // writes, so the update never holds every corner's normal at once.
    if (!handsOverGroups(*t)) return writeCornerNormals(t, mapName);
    if (!computeCornerNormals(t)) return false;
    releaseComputing(t);
    return writeCornerNormals(t, mapName);
}

}  // namespace pipeline

void updateVertexNormals(const char* mapName) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !mapName) return;
    UpdateTables tables;
    bool written = pipeline::run(&tables, edit, mapName);
    if (written) {
        endMeshEdit(kEditKeep);
        pipeline::nameSurfaces(tables, mapName);
    }
    releaseUpdateTables(&tables);
}
