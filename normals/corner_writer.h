// Writing an update's corner normals into the per-polygon normal map, newest
// polygon first, each snapped to the value last written at its point when
// all three components lie that close.
#pragma once

#include "normals/update_tables.h"

// Needs the open mesh edit and the corner entries. Writes the kept corner
// normals, or, when none are kept, smooths them block by block as it goes.
// False (nothing written) when memory is short.
bool writeCornerNormals(const UpdateTables* tables, const char* mapName);
