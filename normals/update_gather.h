// Gathering the foreground into an update's mesh and positions during the
// host's point and polygon scans; `data` of both scans is a GatherContext.
#pragma once

#include "host/lw_meshedit.h"
#include "normals/gather_host.h"
#include "normals/update_tables.h"

// Result of gatherUpdatePolygon for a polygon that is neither FACE nor PTCH.
constexpr int32_t kGatherNotPolygon = 5;
// Result when memory ran short; the context's allocationFailed is set too.
constexpr int32_t kGatherNoMemory = kEditNoMemory;

// The surface the last polygon named, so that a run of polygons with one
// surface name costs one look-up: names longer than the copy are looked up
// every time.
struct LastSurfaceName {
    char text[64];
    bool known = false;
    uint32_t surface = kNoIndex;  // index into the mesh's surfaces; kNoIndex when the name finds none
};

// Everything the scan callbacks work with: the records they fill, the point
// lookup that lives as long as the scans, and the host's open edit and
// surface functions. The polygon scan keeps each corner's point ID as the
// host gave it; resolveCornerPoints turns them into point indices once the
// scan is over, on the workers.
struct GatherContext {
    GatheredMesh* mesh = nullptr;
    PointPositions* positions = nullptr;
    PointLookup lookup;
    FlatArray<PointId> cornerIds;
    const MeshEditOp* edit = nullptr;
    SurfaceServices surfaces;
    LastSurfaceName lastSurface;
    bool allocationFailed = false;
};

// Readies the context for a host that counts `countedPoints` points: the
// mesh and positions start empty, with room for that many points. False
// when memory is short for them.
bool startGathering(GatherContext* context, GatheredMesh* mesh, PointPositions* positions, uint32_t countedPoints);

// Point-scan callback: the k-th point scanned becomes point k, up to as many
// as the host counted. Gives 0, or kGatherNoMemory when memory ran short.
int32_t recordUpdatePoint(void* data, const PointInfo* info);

// Polygon-scan callback. Gives 0 to go on (gathered or skipped), 5 for a
// polygon that is neither FACE nor PTCH, kGatherNoMemory when memory ran short.
int32_t gatherUpdatePolygon(void* data, const PolygonInfo* info);

// Gives every corner its point's index: found by ID on the workers, then,
// on this thread and in corner order, the points the scan did not give are
// added as the polygons name them. False when memory ran short.
bool resolveCornerPoints(GatherContext* context);

// The index of the point with this ID: the latest scanned one, else one the
// polygons named before; kNoIndex when there is none or memory ran short.
uint32_t findUpdatePoint(GatherContext* context, PointId id);

// What gathering the foreground gave.
struct ForegroundScans {
    bool tablesMade = false;       // room for the counted points was found
    int32_t pointScanResult = 0;
    bool polygonsScanned = false;  // the point scan went well, found points and left memory to go on
    int32_t polyScanResult = 0;
    bool allocationFailed = false;
};

// The update's gathering, in its order: the mesh sized from the foreground's
// point count (none below 0), a point scan, then, unless that failed, found
// no point or ran out of memory, the polygon scan, and after a scan that
// found only polygons the corners' points.
ForegroundScans gatherForeground(const MeshEditOp* edit, const SurfaceServices& surfaces, GatheredMesh* mesh,
                                 PointPositions* positions);
