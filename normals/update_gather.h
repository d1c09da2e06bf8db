// Gathering the foreground into an update's flat tables during the host's
// point and polygon scans; `data` of both scans is the UpdateTables.
#pragma once

#include "host/lw_meshedit.h"
#include "normals/update_tables.h"

// Result of gatherUpdatePolygon for a polygon that is neither FACE nor PTCH.
constexpr int32_t kGatherNotPolygon = 5;
// Result when memory ran short; the tables' allocationFailed is set too.
constexpr int32_t kGatherNoMemory = kEditNoMemory;

// Point-scan callback: the k-th point scanned becomes point k, up to as many
// as the host counted. Gives 0, or kGatherNoMemory when memory ran short.
int32_t recordUpdatePoint(void* data, const PointInfo* info);

// Polygon-scan callback. Gives 0 to go on (gathered or skipped), 5 for a
// polygon that is neither FACE nor PTCH, kGatherNoMemory when memory ran short
// (the tables' allocationFailed is set too).
int32_t gatherUpdatePolygon(void* data, const PolygonInfo* info);

// The index of the point with this ID: the latest scanned one, else one the
// polygons named before; kNoIndex when there is none or memory ran short.
uint32_t findUpdatePoint(UpdateTables* tables, PointId id);

// What gathering the foreground gave.
struct ForegroundScans {
    bool tablesMade = false;       // room for the counted points was found
    int32_t pointScanResult = 0;
    bool polygonsScanned = false;  // the point scan went well, found points and left memory to go on
    int32_t polyScanResult = 0;
};

// The update's gathering, in its order: the tables sized from the
// foreground's point count (none below 0), a point scan, then, unless that
// failed, found no point or ran out of memory, the polygon scan. The tables
// must be released by the caller whatever the result.
ForegroundScans gatherForeground(UpdateTables* tables, const MeshEditOp* edit);
