// Every corner's normal from an update's flat tables: the smoothing pass,
// then the group pass that hands donor normals over. Both run on worker
// threads where their work is independent and give the same bits for any
// number of threads.
#pragma once

#include "normals/update_tables.h"

// All of these need the corner entries (buildCornerEntries).

// Whether some polygon hands its normals over to a group (a bit from 0 to 15
// in some donorGroups): only then must every corner's normal be kept until
// the writing, else each can be written as soon as it is made.
bool handsOverGroups(const UpdateTables& tables);

// The smoothed normals of polygons [begin, end) into `out`, three floats per
// corner from the first corner of polygon `begin` on; only the corners that
// get a normal (the first 128 of each polygon) are set.
void smoothPolygons(const UpdateTables* tables, uint32_t begin, uint32_t end, float* out);

// Fills cornerNormals: the smoothing pass, then the group pass. False when
// memory ran short.
bool computeCornerNormals(UpdateTables* tables);
