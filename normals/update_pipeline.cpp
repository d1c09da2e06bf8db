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

// Gathers, computes and writes; true when the map was written.
static bool run(UpdateTables* t, const MeshEditOp* edit, const char* mapName) {
    // Short of memory, a failed point scan or no point: a silent stop,
    // nothing written, the edit left open for the caller.
    ForegroundScans scans = gatherForeground(t, edit);
    if (!scans.polygonsScanned || t->allocationFailed) return false;
    int32_t polyScanResult = scans.polyScanResult;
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
