// Taking back what the normal update wrote: the map's values on the working
// polygons, and the map's name on the surfaces.
#pragma once

#include <cstdint>

#include "host/lw_meshedit.h"

// Removes the map's corner values of the working polygons and the point values
// of their points. Gives 1 when it cleared, 0 when the object has no such map.
// Needs an open mesh edit.
int32_t clearNormalValues(const char* mapName);

// Takes the map's name away from every surface the host lists that names it
// as its normal map. Needs bound host services; does nothing without the
// host's normal-map setter.
void unnameSurfaceNormalMaps(const char* mapName);

// Polygon-scan callbacks; the scan data is the map name. Always give 0.
int32_t clearCornerValuesOfEveryPolygon(void* mapName, const PolygonInfo* info);
int32_t clearCornerValuesOfSelectedPolygons(void* mapName, const PolygonInfo* info);
