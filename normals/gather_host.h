// What gathering asks the host for a polygon: its surface, that surface's
// smoothing angle, its smoothing groups and its points' positions. Shared by
// every gathering step of the update.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/lw_globals.h"
#include "host/lw_meshedit.h"
#include "smoothgroups/tags/smooth_group_tag.h"

// The host's surface functions as gathering uses them, taken when the
// command starts.
struct SurfaceServices {
    const LWSurfaceFuncs* funcs = nullptr;
    const char* objectName = nullptr;  // the current object's name, null when the host gives none
};

// The surface named by a polygon, looked up in the current object first; null
// when there is none.
SurfaceId findPolygonSurface(const SurfaceServices& surfaces, const char* name);
// The surface's "SmoothingAngle" in radians, 0 when the host gives none.
double surfaceSmoothingAngle(const SurfaceServices& surfaces, SurfaceId surface);
// A surface's own limit: 1.1 (none passes) for angles not above 0 (or not a
// number), -1.1 (every one passes) from pi rounded to eleven decimals up,
// else the cosine.
double clampedCosLimit(double angle);
// The polygon's SmGr masks; both 0 for a missing or invalid tag.
SmoothGroupTag readSmoothGroups(const MeshEditOp* edit, PolygonId polygon);
// The point's position; NaN (so its corners weigh 1.0) for an ID the host does not know.
void readPointPosition(const MeshEditOp* edit, PointId point, double out[3]);
inline bool isFinite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
