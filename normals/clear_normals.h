// Taking back what the normal update wrote: the map's values on the working
// polygons, and the map's name on the surfaces.
#pragma once

#include <cstdint>

#include "host/lw_globals.h"
#include "host/lw_meshedit.h"

// Removes the map's corner values of the working polygons (the selected ones
// only when `selectedOnly`) and the point values of their points, through the
// open mesh edit. Gives 1 when it cleared, 0 when the object has no such map.
int32_t clearNormalValues(const MeshEditOp* edit, bool selectedOnly, const char* mapName);

// Takes the map's name away from every surface the host lists that names it
// as its normal map. Does nothing without the host's normal-map setter.
void unnameSurfaceNormalMaps(const LWSurfaceFuncs* surfaces, SurfSetNormMapFunc setter, const char* mapName);

// What the clearing polygon scan works with: its `data`.
struct ClearScan {
    const MeshEditOp* edit;
    const char* mapName;
};

// Polygon-scan callbacks; the scan data is a ClearScan. Always give 0.
int32_t clearCornerValuesOfEveryPolygon(void* scan, const PolygonInfo* info);
int32_t clearCornerValuesOfSelectedPolygons(void* scan, const PolygonInfo* info);
