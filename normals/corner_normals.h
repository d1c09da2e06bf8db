// Every corner's normal from the gathered mesh and its corner entries: the
// smoothing pass, then the group pass that hands donor normals over. Both
// run on worker threads where their work is independent and give the same
// bits for any number of threads.
#pragma once

#include "normals/update_tables.h"

// Whether some polygon hands its normals over to a group (a bit from 0 to 15
// in some donorGroups): only then must every corner's normal be kept until
// the writing, else each can be written as soon as it is made.
bool handsOverGroups(const GatheredMesh& mesh);

// The smoothed normals of polygons [begin, end) into `out`, three floats per
// corner from the first corner of polygon `begin` on; only the corners that
// get a normal (the first 128 of each polygon) are set.
void smoothPolygons(const GatheredMesh& mesh, const CornerEntries& entries, uint32_t begin, uint32_t end, float* out);

// Every corner's normal: the smoothing pass, then the group pass. False when
// memory ran short.
bool computeCornerNormals(const GatheredMesh& mesh, const CornerEntries& entries, CornerNormals* normals);
