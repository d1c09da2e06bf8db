// The update pipeline. Each phase's record lives on this file's stack and
// goes when it is no longer needed: the corner angles once the entries are
// filled (gathering lets the positions go as soon as it has the angles), the
// entries once the normals are. The mesh edit is closed before
// surfaces are named, because the host applies surface changes outside the
// edit.
#include "normals/update_pipeline.h"

#include "host/messages.h"
#include "normals/corner_entries.h"
#include "normals/corner_normals.h"
#include "normals/corner_writer.h"
#include "normals/update_gather.h"
#include "normals/update_tables.h"
#include "normals/worker_threads.h"

namespace pipeline {

// Gives every surface the gathered polygons use the map name, unless it names
// a normal map already (this one or another). Buckets in order, each chain
// newest first.
static void nameSurfaces(const UpdateHost& host, const GatheredMesh& m, const char* mapName) {
    SurfSetNormMapFunc setter = host.normalMapSetter;
    const LWSurfaceFuncs* funcs = host.surfaceFuncs;
    if (!setter || !funcs || !funcs->normalMap) return;
    for (uint32_t head : m.surfaceBuckets) {
        for (uint32_t s = head; s != kNoIndex; s = m.surfaces[s].next) {
            SurfaceId id = m.surfaces[s].surfaceId;
            if (!funcs->normalMap(id)) setter(id, mapName);
        }
    }
}

// Computes and writes from the gathered mesh; true when the map was written,
// false (nothing written) when the tables did not fit in memory.
static bool computeAndWrite(const UpdateHost& host, const GatheredMesh& mesh, ScannedGeometry&& gatheredGeometry,
                            const char* mapName) {
    CornerEntries entries;
    {
        ScannedGeometry geometry = static_cast<ScannedGeometry&&>(gatheredGeometry);
        if (!buildCornerEntries(mesh, geometry, &entries)) return false;
    }
    // Without a group hand-over the writer smooths block by block as it
    // writes, so the update never holds every corner's normal at once.
    if (!handsOverGroups(mesh)) return writeCornerNormals(host.edit, mesh, entries, nullptr, mapName);
    CornerNormals normals;
    if (!computeCornerNormals(mesh, entries, &normals)) return false;
    entries = CornerEntries{};
    return writeCornerNormals(host.edit, mesh, entries, &normals, mapName);
}

}  // namespace pipeline

void updateVertexNormals(const UpdateHost& host, const char* mapName) {
    if (!host.edit || !mapName) return;
    // The workers wait between the update's passes instead of being started
    // again for each, and are all joined before it returns.
    WorkerPoolScope workers;
    GatheredMesh mesh;
    ScannedGeometry geometry;
    // Short of memory the user is told, since a run that ends without its
    // normals must not pass for one that made them; a failed point scan or
    // no point is a silent stop. Either way nothing is written and the edit
    // is left open for the caller.
    ForegroundScans scans = gatherForeground(host.edit, SurfaceServices{host.surfaceFuncs, host.objectName}, &mesh, &geometry);
    if (scans.allocationFailed) {
        showMessage(kMessageError, QX_MSG_NO_MEMORY_FOR_NORMALS, nullptr);
        return;
    }
    if (!scans.polygonsScanned) return;
    if (scans.polyScanResult == kGatherNotPolygon) {
        showMessage(kMessageError, QX_MSG_NOT_POLYGONS, nullptr);
        return;
    }
    // Any other scan result counts as success: what was gathered is used.
    if (mesh.polygons.count == 0) {
        showMessage(kMessageInfo, QX_MSG_NO_VALID_POLYGONS, nullptr);
        return;
    }
    if (!pipeline::computeAndWrite(host, mesh, static_cast<ScannedGeometry&&>(geometry), mapName)) {
        showMessage(kMessageError, QX_MSG_NO_MEMORY_FOR_NORMALS, nullptr);
        return;
    }
    if (host.closeEdit) host.closeEdit(kEditKeep);
    pipeline::nameSurfaces(host, mesh, mapName);
}
