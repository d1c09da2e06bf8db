// Writing an update's corner normals into the per-polygon normal map, newest
// polygon first, each snapped to the value last written at its point when
// all three components lie that close.
#pragma once

#include "normals/update_tables.h"

// Components closer than this (single precision) count as the same normal.
constexpr float kSameNormalTolerance = 5e-5f;

// 1 when the first three components all lie within kSameNormalTolerance.
int32_t sameNormal(const float a[4], const float b[4]);

// Needs the open mesh edit and the corner entries. Writes the kept corner
// normals, or, when none are kept, smooths them block by block as it goes.
// False (nothing written) when memory is short.
bool writeCornerNormals(const UpdateTables* tables, const char* mapName);
