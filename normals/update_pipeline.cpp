// The update pipeline. The order of the steps is fixed: the point table must
// outlive the computation (which looks points up) but not the writing (which
// needs memory of its own), and the mesh edit is closed before surfaces are
// named, because the host applies surface changes outside the edit.
#include "normals/update_pipeline.h"

#include "host/host_services.h"
#include "normals/compute_normals.h"
#include "normals/gather_polygon.h"
#include "normals/normal_map_writer.h"
#include "normals/normal_model.h"
#include "host/messages.h"

namespace pipeline {

static void releaseGathered(NormalModel* model) {
    releasePointTable();
    releaseNormalModel(model);
    releaseSurfaceCache();
}

// Gives every surface the gathered polygons use the map name, unless it names
// a normal map already (this one or another).
static void nameSurfaces(const char* mapName) {
    SurfSetNormMapFunc setter = hostServices.normalMapSetter;
    const LWSurfaceFuncs* funcs = hostServices.surfaceFuncs;
    if (!setter || !funcs || !funcs->normalMap) return;
    for (SurfaceSmoothing* head : surfaceCache.buckets) {
        for (SurfaceSmoothing* record = head; record; record = record->next) {
            if (!funcs->normalMap(record->surfaceId)) setter(record->surfaceId, mapName);
        }
    }
}

}  // namespace pipeline

void updateVertexNormals(const char* mapName) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !mapName) return;

    emptySurfaceCache();

    int32_t pointCount = edit->pointCount ? edit->pointCount(edit->state, kLayersForeground, kCountAll) : 0;
    if (pointCount < 0) pointCount = 0;
    // Short of memory the update stops as a failed point scan does: silently,
    // nothing written, the edit left open for the caller.
    if (!createPointTable(pointCount)) return;
    int32_t pointScanResult = edit->pointScan ? edit->pointScan(edit->state, recordPoint, nullptr, kLayersForeground) : 1;
    if (pointScanResult != 0 || pointCount == 0) {
        releasePointTable();
        return;
    }

    NormalModel model;
    int32_t polyScanResult = edit->polyScan ? edit->polyScan(edit->state, gatherPolygon, &model, kLayersForeground) : 0;
    if (model.allocationFailed) {
        pipeline::releaseGathered(&model);
        return;
    }
    if (polyScanResult == kGatherNotPolygon) {
        showMessage(kMessageError, QX_MSG_NOT_POLYGONS, nullptr);
        pipeline::releaseGathered(&model);
        return;
    }
    // Any other scan result counts as success: what was gathered is used.
    if (!model.polygons) {
        showMessage(kMessageInfo, QX_MSG_NO_VALID_POLYGONS, nullptr);
        pipeline::releaseGathered(&model);
        return;
    }

    computeNormals(&model);
    releasePointTable();

    if (!writeNormalMap(&model, mapName, pointCount)) {
        releaseNormalModel(&model);
        releaseSurfaceCache();
        return;
    }
    releaseNormalModel(&model);

    endMeshEdit(kEditKeep);
    pipeline::nameSurfaces(mapName);
    releaseSurfaceCache();
}
