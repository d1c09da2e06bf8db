// The work of the two clear commands: "QX Clear VNorms From Verts" and "QX Clear VNorms On Surfs".
#include "normals/clear_normals.h"

#include <cstring>

namespace {

constexpr int32_t kNormalDimension = 3;

// Every corner of the polygon, however many: the update caps what it writes,
// but values from elsewhere may sit on any corner.
void clearPolygonCorners(const ClearScan& scan, const PolygonInfo* info) {
    const MeshEditOp* edit = scan.edit;
    for (int32_t i = 0; i < info->pointCount; ++i) {
        PointId point = info->points[i];
        edit->pntVPMap(edit->state, point, info->polygonId, kTypeNORM, scan.mapName, kNormalDimension, nullptr);
        // The point value belongs to the point, so it also goes for the
        // unselected polygons around it; their corner values stay.
        edit->pntVMap(edit->state, point, kTypeNORM, scan.mapName, kNormalDimension, nullptr);
    }
}

}  // namespace

int32_t clearCornerValuesOfEveryPolygon(void* scan, const PolygonInfo* info) {
    clearPolygonCorners(*static_cast<const ClearScan*>(scan), info);
    return 0;
}

int32_t clearCornerValuesOfSelectedPolygons(void* scan, const PolygonInfo* info) {
    if (!(info->flags & kElementSelected)) return 0;
    clearPolygonCorners(*static_cast<const ClearScan*>(scan), info);
    return 0;
}

int32_t clearNormalValues(const MeshEditOp* edit, bool selectedOnly, const char* mapName) {
    if (!edit) return 0;
    if (!edit->pointVSet(edit->state, nullptr, kTypeNORM, mapName)) return 0;

    PolygonScanFunc clear = selectedOnly ? clearCornerValuesOfSelectedPolygons : clearCornerValuesOfEveryPolygon;
    ClearScan scan{edit, mapName};
    // A scan that stops early has still cleared what it reached; the edit keeps it.
    edit->polyScan(edit->state, clear, &scan, kLayersForeground);
    return 1;
}

void unnameSurfaceNormalMaps(const LWSurfaceFuncs* surfaces, SurfSetNormMapFunc setter, const char* mapName) {
    if (!setter || !surfaces || !surfaces->first || !surfaces->next || !surfaces->normalMap) return;
    // Every surface the host lists, not only the current object's.
    for (SurfaceId surface = surfaces->first(); surface; surface = surfaces->next(surface)) {
        const char* named = surfaces->normalMap(surface);
        if (named && std::strcmp(named, mapName) == 0) setter(surface, nullptr);
    }
}
