// Gathering the foreground into a NormalModel during the host's scans.
#pragma once

#include "host/lw_meshedit.h"
#include "normals/normal_model.h"

// Result of gatherPolygon for a polygon that is neither FACE nor PTCH.
constexpr int32_t kGatherNotPolygon = 5;
// Result when memory ran short; the model's allocationFailed is set too.
constexpr int32_t kGatherNoMemory = kEditNoMemory;

// Point-scan callback: the k-th point scanned takes point record k. Gives 0.
int32_t recordPoint(void* data, const PointInfo* info);

// Polygon-scan callback; data is the NormalModel. Gives 0 to go on (gathered or
// skipped), kGatherNotPolygon to end the scan, kGatherNoMemory when the update
// cannot go on.
int32_t gatherPolygon(void* data, const PolygonInfo* info);

// Interior angle at c between the edges towards p and q, in radians. A
// degenerate edge (or a position that is not a number) weighs 1.0.
double cornerAngle(const double c[3], const double p[3], const double q[3]);

// The polygon's entry at the point, added when it has none yet; null when
// memory ran short.
CornerEntry* addCornerEntry(PointRecord* record, PolygonId polygonId, double cosLimit, double angle);

// The cached settings of the surface, read from the host on first use; null
// when memory ran short.
SurfaceSmoothing* findSurfaceSmoothing(SurfaceId surface);
