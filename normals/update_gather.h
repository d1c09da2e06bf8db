// Gathering the foreground into an update's mesh and geometry during the
// host's point and polygon scans; `data` of both scans is a GatherContext.
#pragma once

#include <atomic>

#include "host/lw_meshedit.h"
#include "normals/corner_angles.h"
#include "normals/gather_host.h"
#include "normals/worker_threads.h"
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

// A run of scanned polygons on the workers: each corner's point found by ID,
// then each corner's angle. The tables are reached through bare pointers,
// since the polygon scan goes on adding polygons and corners behind the run;
// no table the run reads or writes is moved while it runs.
struct ScanBlock {
    const PointLookup* lookup = nullptr;
    const PointId* pointIds = nullptr;
    const PointId* cornerIds = nullptr;
    uint32_t* cornerPoints = nullptr;  // written
    AngleTables tables{};              // its angles written
    uint32_t firstPolygon = 0, stopPolygon = 0, stopCorner = 0;
    std::atomic<bool> missing{false};  // some corner names a point the scan did not give
};

// Everything the scan callbacks work with: the records they fill, the point
// lookup that lives as long as the scans, and the host's open edit and
// surface functions. The polygon scan keeps each corner's point ID as the
// host gave it; the workers turn them into point indices, and work out the
// corners' angles, a block of polygons at a time while the scan goes on
// (when handsOverBlocks is set) and for the rest once it is over.
struct GatherContext {
    GatheredMesh* mesh = nullptr;
    ScannedGeometry* geometry = nullptr;
    PointLookup lookup;
    FlatArray<PointId> cornerIds;
    const MeshEditOp* edit = nullptr;
    SurfaceServices surfaces;
    LastSurfaceName lastSurface;
    bool allocationFailed = false;

    bool handsOverBlocks = false;
    uint32_t handedPolygons = 0, handedCorners = 0;  // polygons and corners handed to the workers so far
    BackgroundWork background;  // the block (or, before the first, the lookup's chaining) on the workers
    bool backgroundRunning = false;
    ScanBlock block;
    bool missing = false;  // a finished block found a corner whose point the scan did not give
};

// Readies the context for a host that counts `countedPoints` points: the
// mesh and geometry start empty, with room for that many points. False
// when memory is short for them.
bool startGathering(GatherContext* context, GatheredMesh* mesh, ScannedGeometry* geometry, uint32_t countedPoints);

// Point-scan callback: the k-th point scanned becomes point k, up to as many
// as the host counted. Gives 0, or kGatherNoMemory when memory ran short.
int32_t recordUpdatePoint(void* data, const PointInfo* info);

// Polygon-scan callback. Gives 0 to go on (gathered or skipped), 5 for a
// polygon that is neither FACE nor PTCH, kGatherNoMemory when memory ran short.
int32_t gatherUpdatePolygon(void* data, const PolygonInfo* info);

// Once the polygon scan is over: waits for the block on the workers, gives
// the corners not yet handed over their point's index, found by ID on the
// workers, then, on this thread and in corner order, adds the points the
// scan did not give as the polygons name them, and works out the angles of
// the corners not known yet. Lets the positions go. False when memory ran
// short.
bool resolveCornerPoints(GatherContext* context);

// Ends the polygon scan's work on the workers: waits for the block that
// runs, if any. Safe to call at any time.
void finishScanBlock(GatherContext* context);

// For tests: the corners the polygon scan gathers before it hands a block
// to the workers (0 goes back to the default).
void setScanBlockCorners(uint32_t corners);

// The index of the point with this ID: the latest scanned one, else one the
// polygons named before; kNoIndex when there is none or memory ran short.
uint32_t findUpdatePoint(GatherContext* context, PointId id);

// What gathering the foreground gave.
struct ForegroundScans {
    bool tablesMade = false;       // room for the counted points was found
    int32_t pointScanResult = 0;
    bool polygonsScanned = false;  // the point scan went well, found points and left memory to go on
    int32_t polyScanResult = 0;
    bool allocationFailed = false;  // memory ran short for the tables or in a scan
};

// The update's gathering, in its order: the mesh sized from the foreground's
// point count (none below 0) and, when it has points, room for the polygons
// it counts; a point scan, then, unless that failed, found no point or ran
// out of memory, the polygon scan, and after a scan that found only polygons
// the corners' points and angles.
ForegroundScans gatherForeground(const MeshEditOp* edit, const SurfaceServices& surfaces, GatheredMesh* mesh,
                                 ScannedGeometry* geometry);
