/*
 * Asks the host about surfaces, smoothing groups and points, with a fallback wherever a function
 * or an answer is missing. A surface found by name leads to its angle and the angle to a cosine
 * limit, so a missing angle of 0 ends as 1.1. Nothing is kept between calls.
 */
#include "normals/gather_host.h"

#include <cmath>
#include <limits>

#include "normals/portable_math.h"

namespace gatherhost {

// Angles from here up let every neighbour pass: pi rounded to eleven decimals.
constexpr double kAllPassAngle = 3.14159265358;

// Takes the list's first surface; a null list and one that starts with null both give null.
static SurfaceId firstSurface(const LWSurfaceFuncs* funcs, const char* name, const char* objectName) {
    if (!funcs || !funcs->byName) return nullptr;
    SurfaceId* list = funcs->byName(name, objectName);
    return list ? list[0] : nullptr;
}

}  // namespace gatherhost

SurfaceId findPolygonSurface(const SurfaceServices& surfaces, const char* name) {
    if (!name) return nullptr;
    SurfaceId surface = gatherhost::firstSurface(surfaces.funcs, name, surfaces.objectName);
    return surface ? surface : gatherhost::firstSurface(surfaces.funcs, name, nullptr);
}

double surfaceSmoothingAngle(const SurfaceServices& surfaces, SurfaceId surface) {
    const LWSurfaceFuncs* funcs = surfaces.funcs;
    if (!funcs || !funcs->getFlt) return 0;
    const double* value = funcs->getFlt(surface, "SmoothingAngle");
    return value ? *value : 0;
}

double clampedCosLimit(double angle) {
    // Written so that an angle that is not a number smooths nothing.
    if (!(angle > 0)) return 1.1;
    // Below every cosine, so a dot product rounded just under -1 still passes; pi/3 instead gives
    // about 0.5.
    if (angle >= gatherhost::kAllPassAngle) return -1.1;
    return portableCos(angle);
}

SmoothGroupTag readSmoothGroups(const MeshEditOp* edit, PolygonId polygon) {
    SmoothGroupTag tag;
    const char* text = edit->polyTag ? edit->polyTag(edit->state, polygon, kTypeSmGr) : nullptr;
    // Resetting drops any masks the parser set before it failed.
    if (!parseSmoothGroupTag(text, &tag)) tag = SmoothGroupTag{};
    return tag;
}

void readPointPosition(const MeshEditOp* edit, PointId point, double out[3]) {
    const PointInfo* info = edit->pointInfo ? edit->pointInfo(edit->state, point) : nullptr;
    if (!info) {
        out[0] = out[1] = out[2] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    out[0] = info->position[0];
    out[1] = info->position[1];
    out[2] = info->position[2];
}

